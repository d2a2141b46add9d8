/*
 * Runs the update gate with four steps that each append a letter to a record and throw when their
 * letter is listed. Each case then checks which steps ran, in what order, and whether the gate
 * reports that the process should end. The table covers the regular start, the hand-off copy and a
 * failure of each step, and no exception may escape the gate.
 */
#include "app/UpdateGate.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace kovamind;

namespace {

// Which steps ran, in order, and which of them raise.
struct Recorder final {
    std::string ran;
    std::string raising;
    bool updateTaken = false;

    TUpdateGateSteps Steps()
    {
        // D is the side-file check, U the update check, S the self-update, R the regular start;
        // the letter is appended before throwing, so a failing step still shows in the record.
        auto step = [this](char id) {
            ran += id;
            if (raising.find(id) != std::string::npos)
                throw std::runtime_error(std::string("step ") + id + " failed");
        };
        TUpdateGateSteps s;
        s.checkDownloadFile = [step] { step('D'); };
        s.runUpdateCheck = [this, step] {
            step('U');
            return updateTaken;
        };
        s.selfUpdate = [step] { step('S'); };
        s.startRegular = [step] { step('R'); };
        return s;
    }
};

} // namespace

TEST(UpdateGate, FailuresGoOnToTheNormalStart)
{
    testsupport::ProgramFolderScope folder; // the log lines land here
    // Without hand-off the gate runs D then U even when D throws, and ends only when U returns
    // true; a throwing U counts as no update. With the marker but no hand-off only D runs. With
    // hand-off it runs D, S, R, still ends when S throws, and ends false only when R throws.
    const struct {
        const char *name;
        bool marker;
        bool handOff;
        bool updateTaken;
        const char *raising;
        const char *ran;
        bool ends;
    } cases[] = {
        {"regular start, no update", false, false, false, "", "DU", false},
        {"regular start, update handed over", false, false, true, "", "DU", true},
        {"side files fail", false, false, false, "D", "DU", false},
        {"side files fail, update still handed over", false, false, true, "D", "DU", true},
        {"version check fails", false, false, true, "U", "DU", false},
        {"marker in the regular program is ignored", true, false, false, "", "D", false},
        {"hand-off", true, true, false, "", "DSR", true},
        {"hand-off whose replacement fails still starts the program", true, true, false, "S", "DSR", true},
        {"hand-off that cannot start the program shows the window itself", true, true, false, "R", "DSR",
         false},
    };
    for (const auto &c : cases) {
        Recorder r;
        r.raising = c.raising;
        r.updateTaken = c.updateTaken;
        bool ends = false;
        EXPECT_NO_THROW(ends = RunUpdateGate(c.marker, c.handOff, r.Steps())) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
        EXPECT_EQ(r.ran, c.ran) << c.name;
    }
}
