// Reading one named field out of a flat "name:value,name:value" text: a
// service reply (JSON punctuation is ignored, separators ',' and ':'), the
// settings text or a call record (separators ',' and '=').
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv {

// The value of the first item named `key`, or the empty text.
// Every '{', '}', '"', '[' and ']' is dropped from the whole text first, so
// replies nested in JSON punctuation read like flat ones. Items are split at
// `itemSeparator` and empty items are skipped. An item's name is the part
// before its first `nameSeparator` with all spaces removed (an item without
// one has the empty name and is all value); the value is everything after it
// and keeps its spaces. The first item whose name equals `key` exactly wins.
std::u16string ReplyField(std::u16string_view text, std::u16string_view key,
                          char16_t itemSeparator = u',', char16_t nameSeparator = u':');

// Several fields in one walk over the items, without copying: values[i]
// becomes the raw value ReplyField would give for keys[i] (empty when no
// item has that name), still holding any JSON punctuation; pass a value
// through WithoutReplyPunctuation when HasReplyPunctuation says so. Only
// for separators that are not JSON punctuation themselves (the call log's
// ',' and '='). keys and values have the same length, at most 16.
void ReplyFieldViews(std::u16string_view text, std::span<const std::u16string_view> keys,
                     std::span<std::u16string_view> values, char16_t itemSeparator, char16_t nameSeparator);
bool HasReplyPunctuation(std::u16string_view value);
std::u16string WithoutReplyPunctuation(std::u16string_view value);

}  // namespace qv
