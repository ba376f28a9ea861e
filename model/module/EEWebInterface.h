#pragma once

#include "model/module/EEInterfaceProtocol.h"
#include "model/module/ModuleExchange.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet {

// The module client of a site: one thin call per command of the site's `quillet`
// module, over the exchange (HTTP to a typed answer) and its session (the control-panel
// login, cookies, session id S, XID token). Calls are synchronous; one thread at a time
// uses an object.
class EEWebInterface : public EEInterfaceProtocol {
  public:
    EEWebInterface() = default;

    // Makes the object, tells FWKNotificationAttemptingLogin and logs in; on success
    // tells FWKNotificationLoginSuccessful. Null (after "Initial Login Failed") when
    // the login fails, which the login has told.
    // `secondFactor`: where a login that asks for a two-factor code takes it from;
    // `events`: where the site tells what happens to it (SiteEvents).
    static std::shared_ptr<EEWebInterface>
    initWithHostDetails(const HostDetails& hostDetails,
                        ModuleExchange::SecondFactorSource secondFactor = {},
                        std::shared_ptr<const SiteEvents> events = SiteEvents::none());

    ModuleExchange& exchange() { return exchange_; }
    ModuleSession& session() { return exchange_.session(); }
    const ModuleSession& session() const { return exchange_.session(); }

    unsigned EE_VERSION() const override { return session().eeVersion(); }
    Done login() override { return exchange_.login(); }
    const SiteEvents& events() const override { return session().events(); }
    Outcome<EEAnswer> request(int type, const std::optional<EERequestData>& data = {}) override {
        return exchange_.request(type, data);
    }
    Outcome<EEAnswerText>
    requestAnswerText(int type, const std::optional<EERequestData>& data = {}) override {
        return exchange_.requestAnswerText(type, data);
    }
    bool takeUncertainChange() override { return exchange_.takeUncertainChange(); }
    void setRequestGate(std::shared_ptr<EERequestGate> gate) override {
        exchange_.setRequestGate(std::move(gate));
    }
    bool canSaveConditionally() const override {
        return session().moduleCan(kConditionalSaveCapability);
    }
    std::optional<std::vector<std::string>> templateTypes() const override {
        return session().templateTypes();
    }

    // --- commands ---
    Done logout() override;
    Outcome<long long> createGroupWithName(const std::string& name) override;
    Done removeGroup(long long groupID) override;
    Done setNameForGroup(const std::string& name, long long groupID) override;
    Outcome<nlohmann::json> createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                                const std::string& type,
                                                                long long groupID) override;
    Done removeTemplate(ItemID templateID) override;
    Done setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                   ItemID templateID) override;
    Done moveTemplateToGroup(ItemID templateID, long long groupID,
                             ItemID replacing = std::nullopt) override;
    Outcome<Bytes> dataForTemplate(ItemID templateID) override;
    Outcome<nlohmann::json> setDataForTemplate(const std::optional<Bytes>& bytes, ItemID templateID,
                                               const TextExpectation& expected = {}) override;
    Done setTemplateSetting(std::string_view setting, const EERequestData& value,
                            ItemID templateID) override;
    Done setSiteDefaultTo(std::optional<long long> groupID) override;
    Outcome<nlohmann::json> createPartialNamed(const EEPartialCommands& kind,
                                               const std::string& name) override;
    Done setNameForPartial(const EEPartialCommands& kind, const std::string& name,
                           ItemID id) override;
    Done removePartial(const EEPartialCommands& kind, ItemID id) override;
    Outcome<Bytes> dataForPartial(const EEPartialCommands& kind, ItemID id) override;
    Outcome<nlohmann::json> setDataForPartial(const EEPartialCommands& kind,
                                              const std::optional<Bytes>& bytes, ItemID id,
                                              const TextExpectation& expected = {}) override;

  private:
    Done succeeded(int type, const EERequestData& data);
    // The base64 "data" of the record the command answers.
    Outcome<Bytes> readData(int type, const EERequestData& data);
    // A save of `text` (the command's second member) over what the writer built on.
    Outcome<nlohmann::json> saveText(int type, ItemID id, const std::optional<Bytes>& text,
                                     const TextExpectation& expected);

    ModuleExchange exchange_;
};

} // namespace quillet
