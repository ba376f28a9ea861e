/*
 * Builds the whole text in one growing string by walking the value recursively. Objects and arrays
 * are written by append itself, strings that need no escaping are copied straight in, and the rest
 * is left to nlohmann/json, so both routes must agree byte for byte.
 */
#include "DevsiteJSON.h"

namespace quillet::devsite {

namespace {

using json = nlohmann::json;

std::string dumpedByNlohmann(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Printable ASCII other than '"' and '\' stands for itself in JSON text.
bool needsNoEscaping(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x7F up take the slow route too, because only the library checks that they
        // form valid UTF-8.
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

void appendString(std::string& out, const std::string& text) {
    if (needsNoEscaping(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += dumpedByNlohmann(json(text));
    }
}

void append(std::string& out, const json& value) {
    switch (value.type()) {
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendString(out, key);
            out += ':';
            append(out, member);
        }
        out += '}';
        return;
    }
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const json& item : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            append(out, item);
        }
        out += ']';
        return;
    }
    case json::value_t::string:
        appendString(out, value.get_ref<const std::string&>());
        return;
    case json::value_t::binary: {
        const auto& text = value.get_binary();
        // Nothing checks or quotes these bytes, so anything but one complete JSON value here would
        // spoil the whole answer.
        out.append(text.begin(), text.end());
        return;
    }
    default:
        out += dumpedByNlohmann(value); // numbers, true, false, null
        return;
    }
}

} // namespace

std::string compactJSON(const json& value) {
    std::string out;
    append(out, value);
    return out;
}

} // namespace quillet::devsite
