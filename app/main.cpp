/*
 * Entry point: passes the arguments to RunKovamind and returns its exit code.
 */
#include "app/StartSequence.h"

int main(int argc, char *argv[])
{
    return kovamind::RunKovamind(argc, argv);
}
