/*
 * Keeps passwords in the Secret Service by running libsecret's blocking calls on a private thread.
 * Each request copies its arguments into a job and queues it to a worker object on that thread;
 * the job builds an attribute table, makes the call, and queues the result back to this object,
 * where the callback runs. A single cancellable is shared by all jobs, so destruction can
 * interrupt one that is waiting. The destructor joins the thread before the members go away.
 */
#include "platform/Keyring.h"

// libsecret's headers use "signals" as a name, which Qt defines as a macro.
#undef signals
#include <libsecret/secret.h>
// Puts Qt's macro back for code that comes after the libsecret include.
#define signals Q_SIGNALS

#include <QMetaObject>

namespace quillet {

namespace {

const SecretSchema* internetPasswordSchema() {
    // The attribute names must match the keys that attributeTable fills in. The entry with a null
    // name ends the list. With no flags set, the schema name takes part in matching too, so
    // changing it would hide entries stored earlier.
    static const SecretSchema schema = {SecretServiceKeyring::kSchemaName,
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"path", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                            {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableDeleter>;

// g_error_free does not accept null, but unique_ptr calls its deleter only for a non-null pointer,
// so the calls that succeed need no extra test.
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// Text from a libsecret lookup has to be released with secret_password_free, which also clears it,
// rather than with g_free.
struct SecretTextDeleter {
    void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretText = std::unique_ptr<gchar, SecretTextDeleter>;

// The table borrows the texts of `attributes` and `port`, which must outlive it.
HashTable attributeTable(const KeyringAttributes& attributes, const std::string& port) {
    // Created without destroy functions, so releasing the table frees no key or value.
    HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
    auto put = [&](const char* key, const std::string& value) {
        g_hash_table_insert(table.get(), const_cast<char*>(key), const_cast<char*>(value.c_str()));
    };
    put("server", attributes.server);
    put("account", attributes.account);
    put("path", attributes.path);
    // The port is an integer in the schema but travels as decimal text: 8443 is passed as "8443",
    // and an unnamed port as "0".
    put("port", port);
    put("protocol", attributes.protocol);
    return table;
}

std::string describe(const GError* error, const char* fallback) {
    return error != nullptr && error->message != nullptr ? std::string(error->message) : fallback;
}

} // namespace

// Owns one reference to the cancellable. Jobs copy the bare handle without taking a reference of
// their own, which works because the keyring's destructor waits for the thread before this is
// destroyed.
struct SecretServiceKeyring::Cancellable {
    GCancellable* handle = g_cancellable_new();
    ~Cancellable() { g_object_unref(handle); }
};

SecretServiceKeyring::SecretServiceKeyring(QObject* parent)
    : QObject(parent), cancellable_(std::make_unique<Cancellable>()) {
    thread_.setObjectName(QStringLiteral("keyring"));
    auto* worker = new QObject; // deleted on its own thread when the thread ends
    // The worker has no parent because Qt refuses to move an object that has one to another
    // thread.
    worker->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker, &QObject::deleteLater);
    worker_ = worker;
    thread_.start();
}

SecretServiceKeyring::~SecretServiceKeyring() {
    // A call waiting on a prompt gives up; the callbacks of calls still queued are
    // dropped with this object.
    g_cancellable_cancel(cancellable_->handle);
    // Cancelling comes first, or the wait could last as long as an unanswered prompt. The wait is
    // needed because a running job still uses the cancellable and posts its result to this object.
    thread_.quit();
    thread_.wait();
}

void SecretServiceKeyring::runOnWorker(std::function<void()> job) {
    // One worker on one thread takes these queued calls in posting order, so a store followed by a
    // lookup runs in that order.
    QMetaObject::invokeMethod(worker_, std::move(job), Qt::QueuedConnection);
}

void SecretServiceKeyring::findPassword(const KeyringAttributes& attributes, LookupCallback done) {
    GCancellable* cancellable = cancellable_->handle;
    runOnWorker([this, attributes, done = std::move(done), cancellable] {
        // Declared before the table and kept to the end of the job, since the table points into
        // this string and into the job's own copy of the attributes.
        const std::string port = std::to_string(attributes.port);
        HashTable table = attributeTable(attributes, port);
        GError* rawError = nullptr;
        SecretText found(secret_password_lookupv_sync(internetPasswordSchema(), table.get(),
                                                      cancellable, &rawError));
        Error error(rawError);
        KeyringLookup lookup;
        // The lookup returns null both on failure and when nothing matches, so only the error
        // tells them apart. With neither an error nor a text, the status keeps its default,
        // NotFound.
        if (error) {
            lookup.status = KeyringLookup::Status::Unavailable;
            lookup.error = describe(error.get(), "the keyring did not answer");
        } else if (found) {
            lookup.status = KeyringLookup::Status::Found;
            lookup.password = found.get();
        }
        // Bound to this object, so the callback runs on the thread this object lives in and not on
        // the worker.
        QMetaObject::invokeMethod(
            this, [done, lookup] { done(lookup); }, Qt::QueuedConnection);
    });
}

void SecretServiceKeyring::storePassword(const KeyringAttributes& attributes,
                                         const std::string& label, const std::string& password,
                                         DoneCallback done) {
    GCancellable* cancellable = cancellable_->handle;
    runOnWorker([this, attributes, label, password, done = std::move(done), cancellable] {
        const std::string port = std::to_string(attributes.port);
        HashTable table = attributeTable(attributes, port);
        GError* rawError = nullptr;
        const gboolean stored = secret_password_storev_sync(
            internetPasswordSchema(), table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
            password.c_str(), cancellable, &rawError);
        Error error(rawError);
        // Both conditions count, as the call can return false while leaving the error unset.
        const bool ok = stored && !error;
        // A dismissed prompt fails without an error of its own.
        const std::string why =
            ok ? std::string() : describe(error.get(), "the keyring stayed locked");
        QMetaObject::invokeMethod(
            this, [done, ok, why] { done(ok, why); }, Qt::QueuedConnection);
    });
}

void SecretServiceKeyring::removePassword(const KeyringAttributes& attributes, DoneCallback done) {
    GCancellable* cancellable = cancellable_->handle;
    runOnWorker([this, attributes, done = std::move(done), cancellable] {
        const std::string port = std::to_string(attributes.port);
        HashTable table = attributeTable(attributes, port);
        GError* rawError = nullptr;
        // The result is ignored on purpose of the success rule below: false without an error means
        // that nothing matched, and removing an absent entry counts as success.
        secret_password_clearv_sync(internetPasswordSchema(), table.get(), cancellable, &rawError);
        Error error(rawError);
        const bool ok = !error;
        const std::string why = ok ? std::string() : describe(error.get(), "");
        QMetaObject::invokeMethod(
            this, [done, ok, why] { done(ok, why); }, Qt::QueuedConnection);
    });
}

} // namespace quillet
