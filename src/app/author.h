// The author's contact data, shown on the home and information screens and
// printed in the report. The screens are laid out for exactly these lengths.
#pragma once

#include <string_view>

namespace tavo::author {

inline constexpr std::string_view author_email = "qs@borvento.it";
inline constexpr std::string_view author_web_url = "http://www.qsandorio.it/";
inline constexpr std::string_view author_web_address = "www.qsandorio.it/";
inline constexpr std::string_view author_street_address = "Via dei Tigli 4 38050";
inline constexpr std::string_view author_phone = "347 12345678";

static_assert(author_email.size() == 14);
static_assert(author_web_url.size() == 24);
static_assert(author_web_address.size() == 17);
static_assert(author_street_address.size() == 21);
static_assert(author_phone.size() == 12);

}  // namespace tavo::author
