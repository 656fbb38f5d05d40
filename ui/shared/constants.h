// What more than one window of the phone relies on, kept in one place: the
// client's version (window titles and the "v" of requests), the limits of
// a telephone number, and control and group names that several windows or
// files look for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::u16string_view kProductName = u"Velto网络电话";
inline constexpr std::u16string_view kClientVersion = u"1.2";

// Window titles: the product and the version.
inline std::u16string MainWindowTitle() { return std::u16string(kProductName) + std::u16string(kClientVersion); }
inline std::u16string LoginWindowTitle() { return u"Velto电话-登录" + std::u16string(kClientVersion); }

// A number the phone dials: at least 6 characters (a local number with its
// area code), at most 22 (an international number with prefixes).
inline constexpr std::size_t kMinNumberLength = 6;
inline constexpr std::size_t kMaxNumberLength = 22;

// The option group with one option per call line in use; a change of user
// and the call window both look at it.
inline constexpr std::u16string_view kCallLineGroup = u"callingoption";
// The caption's title label, shared by every window's skin.
inline constexpr std::u16string_view kTitleLabel = u"mainTitle";

}  // namespace qv
