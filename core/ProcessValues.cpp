/*
 * One function-local static holder, made on first call, kept until exit.
 */
#include "core/ProcessValues.h"

namespace kovamind {

TProcessValues &ProcessValues()
{
    static TProcessValues values;
    return values;
}

}  // namespace kovamind
