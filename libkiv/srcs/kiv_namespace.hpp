// The namespace of the library's C++ inside: kiv::v2, v and the major
// version (CMakeLists.txt checks the two agree).  It is inline, so the
// code names kiv::Text and every symbol reads kiv::v2::, where a program's own
// namespace kiv never meets it; two majors never meet each other either.
#pragma once

#define KIV_NAMESPACE kiv::inline v2
