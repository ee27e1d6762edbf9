// UTF-8 read strictly, as a name on disk is told apart from CP932 bytes.
#pragma once
#include <string>
#include <string_view>

namespace os {

// Whether the bytes are UTF-8 throughout (overlong forms and surrogates are
// not); when they are and `out` is given, their code points.
bool DecodeUtf8(std::string_view utf8, std::u32string* out = nullptr);

}  // namespace os
