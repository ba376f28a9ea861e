// quillet-sitecheck -admin_url URL -username NAME < password
//
// Logs in to a site's control panel like the helper does, asks the module for its
// status and prints the answer. The user name and password arrive percent-encoded,
// as the helper receives them; the password is read from standard input so that it
// never shows in a process list.
#include "DBusNoticePoster.h"
#include "EEWebInterface.h"
#include "SystemLog.h"

#include <cstring>
#include <iostream>
#include <memory>

using namespace quillet;

namespace {
class HelperIdentity : public FWKSiteIdentityProtocol {
  public:
    explicit HelperIdentity(HostDetails details) : details_(std::move(details)) {}
    SiteIdentity siteIdentity() const override {
        SiteIdentity identity{{"source", "Quillet Helper"}};
        if (auto url = details_.find("adminURL"); url != details_.end()) {
            identity["cp_url"] = url->second;
        }
        if (auto user = details_.find("username"); user != details_.end()) {
            identity["username"] = user->second;
        }
        return identity;
    }

  private:
    HostDetails details_;
};
} // namespace

int main(int argc, char** argv) {
    installSystemLog("quillet-sitecheck");
    HostDetails details;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-admin_url") == 0) {
            details["adminURL"] = argv[i + 1];
        } else if (std::strcmp(argv[i], "-username") == 0) {
            details["username"] = argv[i + 1];
        }
    }
    std::string password;
    std::getline(std::cin, password);
    if (details["adminURL"].empty() || details["username"].empty() || password.empty()) {
        std::cerr << "usage: quillet-sitecheck -admin_url URL -username NAME < password\n";
        return 2;
    }
    details["password"] = password;
    setNoticePoster(std::make_shared<DBusNoticePoster>());
    setSiteIdentityProvider(std::make_shared<HelperIdentity>(details));

    auto client = EEWebInterface::initWithHostDetails(details);
    if (!client) {
        std::cout << "Login failed (see the log lines above).\n";
        return 1;
    }
    auto status = client->request(EEStatusRequest);
    std::cout << "Logged in to " << client->cpURL() << " (ExpressionEngine " << client->EE_VERSION()
              << ")\n";
    if (status) {
        for (auto& [key, value] : status->items()) {
            if (key != "XID") {
                std::cout << "  " << key << ": " << value.dump() << "\n";
            }
        }
    }
    client->logout();
    return 0;
}
