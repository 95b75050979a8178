#pragma once

#include <cstdio>

// Creates "passwd.tmp" afresh, mode 0600, for writing with a large buffer:
// whatever stands under that name, a link included, is removed first and
// never written through. Returns the stream, or null with errno set. On
// return temp_name_held tells whether the name may be this run's file.
[[nodiscard]] std::FILE* create_temp_file();
