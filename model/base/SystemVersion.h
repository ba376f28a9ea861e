#pragma once

// The version of the running system; on Linux the kernel release.

#include <string_view>

namespace quillet {

// --- Operating-system version; on Linux the kernel release. Null pointers are skipped.
void systemVersionMajorMinorBugFix(int* major, int* minor, int* bugFix);
// Reads "major.minor.bugfix" from the front of a kernel release text such as
// "6.1.0-18-amd64"; missing parts are 0. False when the text starts with no number.
bool systemVersionFromRelease(std::string_view release, int& major, int& minor, int& bugFix);

} // namespace quillet
