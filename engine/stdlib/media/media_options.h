#pragma once
// Typed readers for one entry of a builtin's options dictionary. A null
// dictionary is an empty one; an absent key gives the default untested; a
// present key (nil included) must hold the right type and range. Every
// message starts "<name>(): " and is thrown at line.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// The stored value of key (a nil value is found), or null.
const Value* media_dict_find(const GCDict* dict, const char* key);

// Throws on the first key that is not one of allowed.
void media_validate_options(const char* name, const GCDict* dict, std::initializer_list<const char*> allowed,
                            int line);

// A whole number in [minimum, maximum].
std::uint64_t media_option_integer(const char* name, const GCDict* dict, const char* key,
                                   std::uint64_t fallback, std::uint64_t minimum, std::uint64_t maximum,
                                   int line);

// A finite number in [minimum, maximum].
double media_option_number(const char* name, const GCDict* dict, const char* key, double fallback,
                           double minimum, double maximum, int line);

std::string media_option_string(const char* name, const GCDict* dict, const char* key,
                                const std::string& fallback, int line);

// The lenient reader of camera fields: absent or nil give the default, any
// number (NaN and infinities too) is taken as it is.
double dict_num_or_default(const char* name, const GCDict& dict, const std::string& key, double fallback,
                           int line);

}  // namespace ZevoStd
