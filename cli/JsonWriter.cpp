/*
 * Builds JSON text by appending in call order. A single needComma_ flag decides where ", " goes,
 * and the caller must pair each Begin with its End. JsonEscape and DisplayText share one escaper,
 * with its JSON flag on or off.
 */
#include "cli/JsonWriter.h"

#include "grade/GradeText.h"

#include <cstdio>

namespace cli {

std::string JsonEscape(std::string_view text) {
    return '"' + grade::EscapeText(text, true) + '"';
}

std::string DisplayText(std::string_view text) {
    return grade::EscapeText(text, false);
}

// needComma_ is set after a value or a closed container, and cleared after an opening or a key. So
// BeginObject, Key("a"), Value(1), Key("b"), Null() gives {"a": 1, "b": null}.
void JsonWriter::Separate() {
    if (needComma_) text_ += ", ";
}

JsonWriter& JsonWriter::BeginObject() {
    Separate();
    text_ += '{';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    text_ += '}';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Separate();
    text_ += '[';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    text_ += ']';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    Separate();
    text_ += JsonEscape(key);
    text_ += ": ";
    // No comma may come between a key and its value.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::Value(std::int64_t number) {
    Separate();
    text_ += std::to_string(number);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::Value(std::string_view text) {
    Separate();
    text_ += JsonEscape(text);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    text_ += "null";
    needComma_ = true;
    return *this;
}

} // namespace cli
