#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet {

// Where a password is kept: the attributes of an Internet-password entry. None of
// them is secret.
struct KeyringAttributes {
    std::string server;   // host of the control-panel URL
    std::string account;  // the user name
    std::string path;     // the URL's path, "" when none
    int port = 0;         // 0 when the URL names none
    std::string protocol; // "https" or "http"

    bool operator==(const KeyringAttributes&) const = default;
    // A lookup or a store needs at least a server and an account.
    bool usable() const { return !server.empty() && !account.empty(); }
};

struct KeyringLookup {
    enum class Status { Found, NotFound, Unavailable };
    Status status = Status::NotFound;
    std::string password; // when Found
    std::string error;    // when Unavailable: why, for people
};

// The user's keyring. Every call is asynchronous: the callback runs later on the
// thread that made the call (which must run a Qt event loop), so that a locked
// keyring's prompt never freezes a window. Calls are carried out in the order made.
class Keyring {
  public:
    using LookupCallback = std::function<void(const KeyringLookup&)>;
    // ok false: the error says why.
    using DoneCallback = std::function<void(bool ok, const std::string& error)>;

    virtual ~Keyring() = default;
    virtual void findPassword(const KeyringAttributes& attributes, LookupCallback done) = 0;
    // Adds the entry, or replaces the password and label of the one with these
    // attributes.
    virtual void storePassword(const KeyringAttributes& attributes, const std::string& label,
                               const std::string& password, DoneCallback done) = 0;
    virtual void removePassword(const KeyringAttributes& attributes, DoneCallback done) = 0;
};

// The Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret, with the
// schema "com.fernwick.Quillet.InternetPassword". libsecret's synchronous calls run
// one at a time on a thread of this object's own.
class SecretServiceKeyring : public QObject, public Keyring {
    Q_OBJECT
  public:
    static constexpr const char* kSchemaName = "com.fernwick.Quillet.InternetPassword";

    explicit SecretServiceKeyring(QObject* parent = nullptr);
    ~SecretServiceKeyring() override;

    void findPassword(const KeyringAttributes& attributes, LookupCallback done) override;
    void storePassword(const KeyringAttributes& attributes, const std::string& label,
                       const std::string& password, DoneCallback done) override;
    void removePassword(const KeyringAttributes& attributes, DoneCallback done) override;

  private:
    struct Worker;
    void runOnWorker(std::function<void()> job);

    QThread thread_;
    QObject* worker_ = nullptr; // lives on thread_
    struct Cancellable;
    std::unique_ptr<Cancellable> cancellable_;
};

} // namespace quillet
