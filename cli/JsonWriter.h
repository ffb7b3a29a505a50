#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// A minimal writer for one JSON value built in order; the caller keeps the
// structure balanced.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& Value(std::int64_t number);
    JsonWriter& Value(std::string_view text);
    JsonWriter& Null();

    const std::string& Text() const { return text_; }

private:
    void Separate();

    std::string text_;
    bool needComma_ = false;
};

// A JSON string: quotes, backslashes and control characters escaped; always
// valid UTF-8, since a byte that is not part of well-formed UTF-8 is written
// as \u00XX with its value.
std::string JsonEscape(std::string_view text);

// A file name or message for the terminal: control characters, backslashes
// and bytes that are not valid UTF-8 escaped as JSON does (no quotes added,
// quotes kept as they are).
std::string DisplayText(std::string_view text);

} // namespace cli
