// The error-line guard of every test program: an error, assert or exception line of the platform
// log written during a test fails that test, unless a capture that answers for error lines was
// alive when it was written (testutil::ErrorLines, enginetest::ErrorLog, the play fixtures'
// `errors`), since such a capture hands the lines to its test and fails on any left untaken, or
// unless the test looked at it through a testutil::LogCapture.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Tells the guard that the test has looked at these error lines (a log capture hands them to
// the test): one pending line of each text is no longer unexpected.
void acknowledgeErrorLines(const std::vector<std::string>& texts);

// Held by every capture that answers for the error lines written while it lives.
class ClaimErrorLines {
public:
    ClaimErrorLines();
    ~ClaimErrorLines();
    ClaimErrorLines(const ClaimErrorLines&) = delete;
    ClaimErrorLines& operator=(const ClaimErrorLines&) = delete;
};

} // namespace testsupport
