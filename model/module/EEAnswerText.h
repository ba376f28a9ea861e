#pragma once

#include "model/http/HTTPBody.h"

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A module answer kept as its JSON text, for the one answer that brings a whole site
// ("list_all"): whoever builds from it reads the text once, taking out what it needs
// (a template's text is decoded from its Base64 straight into the bytes the template
// keeps), and hands back the pages it has read. Nothing else of the answer is copied.
//
// The text is checked in full when it is read, so that a reader never meets a fault
// halfway through: a text is taken exactly when readJSONObject would take it (with the
// same error otherwise), nesting at most kMaxAnswerDepth deep.
class EEAnswerText {
  public:
    // Reads a body as a module answer, taking the body (left empty) when it is one.
    // Absent, with the reader's error and the body as it was, for what readJSONObject
    // refuses.
    static std::optional<EEAnswerText> read(HTTPBody& body, std::string* error);
    // The text of an answer in hand; absent for what is no answer (not an object, or
    // nesting too deep).
    static std::optional<EEAnswerText> fromAnswer(const nlohmann::json& answer);

    EEAnswerText(EEAnswerText&& other) noexcept;
    EEAnswerText& operator=(EEAnswerText&& other) noexcept;
    ~EEAnswerText();

    // The answer's members with their values, except that each array or object
    // stands empty: what the caller needs of those it reads from the text.
    const nlohmann::json& summary() const { return summary_; }
    std::string_view json() const { return body_.view(); }

    // The parsed text for the readers that build from it (EEAnswerTextParsing.h).
    struct Parsed;
    Parsed& parsed() { return *parsed_; }
    // The reader is done with the text before `position` (a place in json()): the
    // memory it took goes back to the system.
    void doneBefore(const char* position);

  private:
    EEAnswerText(HTTPBody body, nlohmann::json summary, std::unique_ptr<Parsed> parsed);

    static constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

    HTTPBody body_;
    nlohmann::json summary_;
    std::unique_ptr<Parsed> parsed_;
    std::size_t releasedBefore_ = 0;
};

} // namespace quillet
