// The sites file, the pasteboard form, the site list model (checked by Qt's model
// tester) and its reordering by drag and drop.
#include "AppTestSupport.h"
#include "app/core/EESiteProfile.h"
#include "app/core/SiteLabel.h"
#include "app/core/SiteListModel.h"
#include "app/core/SiteVolume.h"
#include "app/core/SitesFile.h"
#include "platform/XDGFolders.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QMimeData>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

std::unique_ptr<EESiteProfile> profile(const char* name, const char* url, const char* user) {
    auto p = std::make_unique<EESiteProfile>(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    if (name != nullptr) {
        p->setName(QString::fromUtf8(name));
    }
    if (url != nullptr) {
        p->setCpURL(QUrl(QString::fromUtf8(url)));
    }
    if (user != nullptr) {
        p->setUsername(QString::fromUtf8(user));
    }
    return p;
}

TEST(SitesFileTest, RoundTripKeepsFieldsOrderAndNoPassword) {
    const std::string folder = makeTestFolder("sites-file");
    const SitesFile file(QString::fromStdString(folder + "/Quillet/sites.json"));
    auto a = profile("Blog", "https://blog.example/system", "jane");
    a->setPassword(QStringLiteral("never-in-the-file"));
    auto b = profile("Shop", "http://shop.example/admin.php", nullptr);
    b->setIcon({});
    ASSERT_TRUE(file.write({a.get(), b.get()}));

    const std::string text = readWholeFile(file.path().toStdString()).value_or("");
    EXPECT_EQ(text.find("never-in-the-file"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.path().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const SitesFile::Contents contents = file.read();
    ASSERT_EQ(contents.state, SitesFile::Contents::State::Read);
    const std::vector<QJsonObject>* objects = &contents.profiles;
    ASSERT_EQ(objects->size(), 2u);
    EXPECT_EQ((*objects)[0].keys(), (QStringList{"cp_url", "icon", "icons", "name", "username"}));
    // An empty field is left out: no user name, no icon.
    EXPECT_EQ((*objects)[1].keys(), (QStringList{"cp_url", "name"}));

    EESiteProfile read(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    SitesFile::decodeInto(read, (*objects)[0]);
    EXPECT_FALSE(read.isNew());
    EXPECT_EQ(read.name(), QStringLiteral("Blog"));
    EXPECT_EQ(read.username(), QStringLiteral("jane"));
    EXPECT_EQ(read.cpURLText(), QStringLiteral("https://blog.example/system"));
    EXPECT_FALSE(read.password().has_value());
    ASSERT_EQ(read.icon().size(), 2u);
    EXPECT_EQ(read.icon()[0].size(), QSize(48, 48));
    EXPECT_EQ(read.icon()[1].size(), QSize(16, 16));
    SitesFile::decodeInto(read, (*objects)[1]);
    EXPECT_TRUE(read.icon().empty());
    EXPECT_FALSE(read.username().has_value());
}

QImage filled(int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The colour the site list draws a row's icon in, at the list's size.
QColor listIconColour(const SiteListModel& model, int row) {
    const QIcon icon =
        model.index(row, 0, model.groupIndex()).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(QSize(16, 16), 1.0).toImage().pixelColor(8, 8);
}

// A favicon drawn onto the background keeps its own small image beside it: after a
// restart the list still draws that one at its size, not the large one shrunk. A list
// written before it held every representation still reads, with its one icon.
TEST(SitesFileTest, TheIconKeepsEveryRepresentation) {
    const std::string folder = makeTestFolder("sites-icons");
    const SitesFile file(QString::fromStdString(folder + "/sites.json"));
    auto site = profile("Blog", "https://blog.example/system", "jane");
    site->setIcon({filled(48, Qt::green), filled(16, Qt::red)});
    ASSERT_TRUE(file.write({site.get()}));

    SiteListModel model;
    const SitesFile::Contents contents = file.read();
    ASSERT_EQ(contents.profiles.size(), 1u);
    EESiteProfile* read = model.append(profile(nullptr, nullptr, nullptr));
    SitesFile::decodeInto(*read, contents.profiles[0]);
    ASSERT_EQ(read->icon().size(), 2u);
    EXPECT_EQ(read->icon()[0].size(), QSize(48, 48));
    EXPECT_EQ(read->icon()[1].pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(listIconColour(model, 0), QColor(Qt::red));

    // Written before: "icon" alone.
    QJsonObject older = contents.profiles[0];
    older.remove(QLatin1String(SitesFile::kIconsKey));
    EESiteProfile* old = model.append(profile(nullptr, nullptr, nullptr));
    SitesFile::decodeInto(*old, older);
    ASSERT_EQ(old->icon().size(), 1u);
    EXPECT_EQ(old->icon()[0].size(), QSize(48, 48));
    EXPECT_EQ(listIconColour(model, 1), QColor(Qt::green));

    // "icons" that is not a list of text makes the file one that cannot be used.
    std::ofstream(file.path().toStdString())
        << R"([{"name": "Blog", "cp_url": "https://blog.example/system", "icons": 5}])";
    const SitesFile::Contents wrong = file.read();
    EXPECT_EQ(wrong.state, SitesFile::Contents::State::SetAside);
    EXPECT_EQ(wrong.problem, QStringLiteral("the icons of entry 1 is not a list of text"));
}

// The name a site's volume was given and the site of its install are kept with it; a list
// written before they existed reads as a profile without them, and one whose values are
// not text cannot be used.
TEST(SitesFileTest, TheVolumeNameAndTheSiteAreKeptWithTheProfile) {
    const std::string folder = makeTestFolder("sites-volume");
    const SitesFile file(QString::fromStdString(folder + "/sites.json"));
    auto shop = profile("Shop", "http://127.0.0.1:8081/admin.php", "jane");
    shop->setVolumeName(QStringLiteral("127.0.0.1 shop (8081)"));
    shop->setSite(QStringLiteral("shop"));
    auto plain = profile("Blog", "http://blog.example/admin.php", "jane");
    ASSERT_TRUE(file.write({shop.get(), plain.get()}));
    const SitesFile::Contents contents = file.read();
    ASSERT_EQ(contents.profiles.size(), 2u);
    EXPECT_EQ(contents.profiles[0].value(QLatin1String(SitesFile::kVolumeNameKey)).toString(),
              QStringLiteral("127.0.0.1 shop (8081)"));
    EXPECT_EQ(contents.profiles[0].value(QLatin1String(SitesFile::kSiteKey)).toString(),
              QStringLiteral("shop"));
    EXPECT_FALSE(contents.profiles[1].contains(QLatin1String(SitesFile::kVolumeNameKey)));
    EXPECT_FALSE(contents.profiles[1].contains(QLatin1String(SitesFile::kSiteKey)));

    EESiteProfile read(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    SitesFile::decodeInto(read, contents.profiles[0]);
    EXPECT_EQ(read.volumeName(), QStringLiteral("127.0.0.1 shop (8081)"));
    EXPECT_EQ(read.site(), QStringLiteral("shop"));
    EXPECT_EQ(read.hostDetails().at("site"), "shop");
    SitesFile::decodeInto(read, contents.profiles[1]);
    EXPECT_FALSE(read.volumeName().has_value());
    EXPECT_FALSE(read.site().has_value());
    EXPECT_EQ(read.hostDetails().count("site"), 0u);

    std::ofstream(file.path().toStdString())
        << R"([{"name": "Blog", "cp_url": "http://blog.example/admin.php", "volume_name": 3}])";
    const SitesFile::Contents wrong = file.read();
    EXPECT_EQ(wrong.state, SitesFile::Contents::State::SetAside);
    EXPECT_EQ(wrong.problem, QStringLiteral("the volume_name of entry 1 is not text"));
}

TEST(SitesFileTest, AProfileWithoutANameHasNone) {
    EESiteProfile read(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    SitesFile::decodeInto(read, QJsonObject{{"cp_url", "http://x.example/system"}});
    EXPECT_FALSE(read.name().has_value());
}

TEST(SitesFileTest, NoFileAndAnEmptyListAreNotProblems) {
    const std::string folder = makeTestFolder("sites-empty");
    const QString path = QString::fromStdString(folder + "/sites.json");
    EXPECT_EQ(SitesFile(path).read().state, SitesFile::Contents::State::Missing);
    std::ofstream(path.toStdString()) << "[]";
    const SitesFile::Contents contents = SitesFile(path).read();
    EXPECT_EQ(contents.state, SitesFile::Contents::State::Read);
    EXPECT_TRUE(contents.profiles.empty());
}

// A file that cannot be used as a list of sites is never taken for an empty list: it
// is moved aside, unchanged, under a name of its own, so no save can write over it.
TEST(SitesFileTest, AFileThatCannotBeUsedIsSetAsideUnderANewName) {
    const std::string folder = makeTestFolder("sites-unreadable");
    const std::string path = folder + "/sites.json";
    const SitesFile file(QString::fromStdString(path));
    struct Case {
        const char* bytes;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"[{\"name\": \"Blog\", ", "unterminated"},
        {"{\"name\": \"Blog\"}", "not a list"},
        {"[1,2,\"x\"]", "entry 1 is not a site"},
        {"[{\"name\": \"Blog\"}, {\"cp_url\": 42}]", "cp_url of entry 2"},
        {"[{\"icon\": [1]}]", "icon of entry 1"},
        {"[{\"name\": \"Blog\", \"connect_at_login\": \"yes\"}]", "connect_at_login of entry 1"},
    };
    std::set<QString> asides;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::ofstream(path) << c.bytes;
        const SitesFile::Contents contents = file.read();
        EXPECT_EQ(contents.state, SitesFile::Contents::State::SetAside);
        EXPECT_TRUE(contents.profiles.empty());
        EXPECT_TRUE(contents.problem.contains(QLatin1String(c.problem), Qt::CaseInsensitive))
            << contents.problem.toStdString();
        EXPECT_FALSE(std::ifstream(path).good());
        // Each copy keeps its bytes, however many come within one second.
        EXPECT_EQ(readWholeFile(contents.asidePath.toStdString()).value_or(""), c.bytes);
        EXPECT_TRUE(contents.asidePath.startsWith(QString::fromStdString(path) + ".unreadable-"));
        asides.insert(contents.asidePath);
    }
    EXPECT_EQ(asides.size(), cases.size());

    // A file that cannot be read at all (here a folder in its place).
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    const SitesFile::Contents folderInPlace = file.read();
    EXPECT_EQ(folderInPlace.state, SitesFile::Contents::State::SetAside);
    EXPECT_FALSE(folderInPlace.problem.isEmpty());
    EXPECT_EQ(SitesFile(QString::fromStdString(path)).read().state,
              SitesFile::Contents::State::Missing);
}

// Two site managers on one sites file, whatever their session buses: the second is
// refused, and learns who holds the list; the lock goes with its holder.
TEST(SitesFileTest, OneHolderOfTheLockAtATime) {
    const std::string folder = makeTestFolder("sites-lock");
    const QString path = QString::fromStdString(folder + "/Quillet/sites.json");
    {
        const SitesFileLock first(path);
        ASSERT_TRUE(first.held()) << first.error().toStdString();
        const SitesFileLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.error().isEmpty());
        EXPECT_EQ(second.holder(), static_cast<long>(::getpid()));
    }
    const SitesFileLock again(path);
    EXPECT_TRUE(again.held());
}

TEST(SitesFileTest, PasteboardFormIsOneProfile) {
    auto a = profile("Blog", "https://blog.example/system", "jane");
    const QByteArray data = SitesFile::pasteboardData(*a);
    const std::optional<QJsonObject> object = SitesFile::objectFromPasteboardData(data);
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->value("name").toString(), QStringLiteral("Blog"));
    EXPECT_FALSE(SitesFile::objectFromPasteboardData("[1,2]").has_value());
    EXPECT_FALSE(SitesFile::objectFromPasteboardData("not json").has_value());
}

class SiteListModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        model_.append(profile("One", "http://one.example/system", "a"));
        model_.append(profile("Two", "http://two.example/system", "b"));
        model_.append(profile("Three", "http://three.example/system", "c"));
    }
    QStringList names() const {
        QStringList result;
        for (const auto& p : model_.sites()) {
            result.append(p->displayName());
        }
        return result;
    }
    std::unique_ptr<QMimeData> dragOf(int index) const {
        return std::unique_ptr<QMimeData>(
            model_.mimeData({model_.index(index, 0, model_.groupIndex())}));
    }

    SiteListModel model_;
    QAbstractItemModelTester tester_{&model_,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SiteListModelTest, AGroupRowAndOneRowPerProfile) {
    EXPECT_EQ(model_.rowCount(), 1);
    const QModelIndex group = model_.groupIndex();
    EXPECT_EQ(group.data().toString(), QStringLiteral("SITES"));
    EXPECT_EQ(model_.rowCount(group), 3);
    EXPECT_EQ(model_.index(1, 0, group).data().toString(), QStringLiteral("Two"));
    EXPECT_FALSE(model_.flags(group).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model_.flags(model_.index(0, 0, group)).testFlag(Qt::ItemIsEditable));

    // Renaming a row renames its profile; the group ignores a new title.
    EXPECT_TRUE(model_.setData(model_.index(0, 0, group), QStringLiteral("Uno")));
    EXPECT_EQ(model_.profileAt(0)->name(), QStringLiteral("Uno"));
    EXPECT_FALSE(model_.setData(group, QStringLiteral("Other")));
    EXPECT_EQ(group.data().toString(), QStringLiteral("SITES"));

    // Connection changes reach the row.
    model_.profileAt(2)->helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"),
                                      {{"cp_url", "http://three.example/system"},
                                       {"username", "c"},
                                       {"source", "Quillet Helper"}});
    EXPECT_TRUE(model_.index(2, 0, group).data(SiteListModel::ConnectingRole).toBool());

    model_.remove(model_.profileAt(1));
    EXPECT_EQ(names(), (QStringList{"Uno", "Three"}));
}

struct DropCase {
    int dragged;
    int row;        // child index of the drop (-1: onto the item)
    bool ontoGroup; // else onto the root, or onto a profile when row == -2
    bool accepted;
    QStringList order;
};

class SiteListDropTest : public SiteListModelTest,
                         public ::testing::WithParamInterface<DropCase> {};

TEST_P(SiteListDropTest, Reorders) {
    const DropCase& c = GetParam();
    const std::unique_ptr<QMimeData> drag = dragOf(c.dragged);
    ASSERT_TRUE(drag->hasFormat(QStringLiteral("application/x-com.fernwick.eesiteprofile")));
    QModelIndex parent;
    int row = c.row;
    if (c.row == -2) {
        parent = model_.index(1, 0, model_.groupIndex()); // onto a profile
        row = -1;
    } else if (c.ontoGroup) {
        parent = model_.groupIndex();
    }
    EXPECT_EQ(model_.canDropMimeData(drag.get(), Qt::MoveAction, row, 0, parent), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(model_.dropMimeData(drag.get(), Qt::MoveAction, row, 0, parent));
    }
    EXPECT_EQ(names(), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteListDropTest,
    ::testing::Values(
        // The first of three dropped after the third goes last.
        DropCase{0, 3, true, true, {"Two", "Three", "One"}},
        DropCase{2, 0, true, true, {"Three", "One", "Two"}},
        DropCase{1, 1, true, true, {"One", "Two", "Three"}},
        DropCase{2, -1, true, true, {"Three", "One", "Two"}}, // onto the header: first
        DropCase{0, -1, true, true, {"One", "Two", "Three"}},
        DropCase{0, -2, false, false, {"One", "Two", "Three"}}, // onto a profile: refused
        DropCase{0, 1, false, true, {"Two", "Three", "One"}},   // onto the root: to the end
        DropCase{0, 0, false, false, {"One", "Two", "Three"}}));

TEST_F(SiteListModelTest, AProfileWithoutAURLNeverMoves) {
    model_.append(profile("Blank", nullptr, nullptr));
    const std::unique_ptr<QMimeData> drag = dragOf(3);
    EXPECT_TRUE(model_.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, model_.groupIndex()));
    EXPECT_EQ(names(), (QStringList{"One", "Two", "Three", "Blank"}));
}

// What tells a row from the others of its name: nothing for a name of its own, the host
// (and port) for sites of other control panels, the member for two members of one site,
// and the site of the install for one member's sites of one install.
TEST(SiteListModelDetailTest, TellsSitesOfOneNameApart) {
    struct Row {
        const char* name;
        const char* url;
        const char* user;
        const char* site; // nullptr: none
        const char* detail;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"names of their own",
         {{"Blog", "http://127.0.0.1:8081/admin.php", "admin", nullptr, ""},
          {"Shop", "http://127.0.0.1:8082/admin.php", "admin", nullptr, ""}}},
        {"one host, two ports",
         {{"Default Site", "http://127.0.0.1:8081/admin.php", "admin", nullptr, "127.0.0.1:8081"},
          {"Default Site", "http://127.0.0.1:8082/admin.php", "admin", nullptr, "127.0.0.1:8082"}}},
        {"two hosts",
         {{"Default Site", "https://one.example/admin.php", "admin", nullptr, "one.example"},
          {"Default Site", "https://two.example/admin.php", "admin", nullptr, "two.example"}}},
        {"two members of one site, and another site",
         {{"Default Site", "http://127.0.0.1:8081/admin.php", "admin", nullptr,
           "127.0.0.1:8081 · admin"},
          {"Default Site", "http://127.0.0.1:8081/admin.php", "editor", nullptr,
           "127.0.0.1:8081 · editor"},
          {"Default Site", "http://127.0.0.1:8082/admin.php", "admin", nullptr, "127.0.0.1:8082"}}},
        {"two members of one site only",
         {{"Default Site", "http://example.com/admin.php", "admin", nullptr, "admin"},
          {"Default Site", "http://example.com/admin.php", "editor", nullptr, "editor"}}},
        {"one member's two sites of an install",
         {{"Default Site", "http://example.com/admin.php", "admin", "default_site",
           "admin · default_site"},
          {"Default Site", "http://example.com/admin.php", "admin", "shop", "admin · shop"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const Row& row : c.rows) {
            EESiteProfile* added = model.append(profile(row.name, row.url, row.user));
            if (row.site != nullptr) {
                added->setSite(QString::fromUtf8(row.site));
            }
        }
        for (int i = 0; i < model.count(); ++i) {
            const Row& row = c.rows[static_cast<std::size_t>(i)];
            const QString detail = QString::fromUtf8(row.detail);
            EXPECT_EQ(model.index(i, 0, model.groupIndex())
                          .data(SiteListModel::DetailRole)
                          .toString()
                          .toStdString(),
                      row.detail);
            EXPECT_EQ(model.distinctNameOf(*model.profileAt(i)),
                      detail.isEmpty() ? QString::fromUtf8(row.name)
                                       : QString::fromUtf8(row.name) + QStringLiteral(" (") +
                                             detail + QLatin1Char(')'));
        }
    }
    // Renamed apart, the detail goes from both rows.
    SiteListModel model;
    model.append(profile("Default Site", "http://127.0.0.1:8081/admin.php", "admin"));
    model.append(profile("Default Site", "http://127.0.0.1:8082/admin.php", "admin"));
    int changed = 0;
    QObject::connect(&model, &SiteListModel::dataChanged, [&] { ++changed; });
    model.profileAt(1)->setName(QStringLiteral("Fernwick Shop"));
    EXPECT_GT(changed, 0);
    EXPECT_EQ(model.detailOf(*model.profileAt(0)), QString());
    EXPECT_EQ(model.detailOf(*model.profileAt(1)), QString());
}

// A volume is named as the helper names one: its host (and the site of a multi-site
// install other than the first), and while that name is someone else's, with what tells
// it apart: the port, the member, both, then a number.
TEST(SiteVolumeTest, NamesAVolumeApartFromTheOthers) {
    struct Case {
        const char* url;
        const char* member;
        const char* site;
        std::set<QString> taken;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8081/admin.php", "admin", nullptr, {}, "127.0.0.1"},
        {"https://www.Example.com/system/", "jane", "default_site", {}, "www.example.com"},
        {"https://example.com/admin.php", "jane", "shop", {}, "example.com shop"},
        {"http://127.0.0.1:8081/admin.php", "admin", nullptr, {"127.0.0.1"}, "127.0.0.1 (8081)"},
        {"https://example.com/admin.php", "jane", nullptr, {"example.com"}, "example.com (jane)"},
        {"http://127.0.0.1:8081/admin.php",
         "ed/itor",
         nullptr,
         {"127.0.0.1", "127.0.0.1 (8081)"},
         "127.0.0.1 (ed_itor)"},
        {"http://127.0.0.1:8081/admin.php",
         "admin",
         nullptr,
         {"127.0.0.1", "127.0.0.1 (8081)", "127.0.0.1 (admin)"},
         "127.0.0.1 (8081, admin)"},
        {"http://127.0.0.1:8081/admin.php",
         "admin",
         nullptr,
         {"127.0.0.1", "127.0.0.1 (8081)", "127.0.0.1 (admin)", "127.0.0.1 (8081, admin)"},
         "127.0.0.1 (8081, admin) 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> site =
            c.site ? std::optional<QString>(QString::fromUtf8(c.site)) : std::nullopt;
        EXPECT_EQ(SiteVolume::chooseName(
                      QUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.member), site,
                      [&](const QString& name) { return c.taken.count(name) > 0; })
                      .toStdString(),
                  c.name);
    }
}

// The local files of a volume are its folder under Local/, and deleting them deletes that
// folder only, never what a link inside points to, nor anything for a name that is no
// folder's.
TEST(SiteVolumeTest, DeletingLocalFilesDeletesThatVolumesFolderOnly) {
    const QString mine = SiteVolume::localFilesFolder(QStringLiteral("local-test (1)"));
    const QString theirs = SiteVolume::localFilesFolder(QStringLiteral("local-test (2)"));
    const std::string outside = makeTestFolder("outside-local");
    std::ofstream(outside + "/precious") << "keep me";
    ASSERT_TRUE(makeFolders(mine.toStdString() + "/site/.git"));
    ASSERT_TRUE(makeFolders(theirs.toStdString() + "/site"));
    std::ofstream(mine.toStdString() + "/site/notes.txt") << "notes";
    std::ofstream(theirs.toStdString() + "/site/notes.txt") << "theirs";
    ASSERT_EQ(::symlink(outside.c_str(), (mine.toStdString() + "/site/linked").c_str()), 0);
    EXPECT_TRUE(mine.startsWith(QString::fromStdString(applicationSupportFolder()) +
                                QStringLiteral("/Local/")));
    EXPECT_TRUE(SiteVolume::hasLocalFiles(QStringLiteral("local-test (1)")));
    EXPECT_FALSE(SiteVolume::hasLocalFiles(QStringLiteral("no such volume")));
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_FALSE(SiteVolume::deleteLocalFiles(QString::fromUtf8(name))) << name;
    }
    EXPECT_TRUE(SiteVolume::deleteLocalFiles(QStringLiteral("local-test (1)")));
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_EQ(readWholeFile(theirs.toStdString() + "/site/notes.txt"), "theirs");
    EXPECT_EQ(readWholeFile(outside + "/precious"), "keep me");
    EXPECT_TRUE(SiteVolume::deleteLocalFiles(QStringLiteral("local-test (2)")));
}

// What the add-on's status answer says of the site and its install.
TEST(SiteLabelTest, ReadsTheSiteAndTheSitesOfItsInstall) {
    const SiteStatus status = SiteLabel::read(nlohmann::json::parse(R"({
        "success": true, "site_label": "Fernwick Gardens", "site_name": "default_site",
        "sites": [{"id": 1, "short_name": "default_site", "label": "Fernwick Gardens"},
                  {"id": 2, "short_name": "shop", "label": ""},
                  {"id": 3, "label": "No short name"}, "not a site"]})"));
    EXPECT_EQ(status.label, QStringLiteral("Fernwick Gardens"));
    EXPECT_EQ(status.shortName, QStringLiteral("default_site"));
    ASSERT_EQ(status.sites.size(), 2u);
    EXPECT_EQ(status.sites[0],
              (InstallSite{1, QStringLiteral("default_site"), QStringLiteral("Fernwick Gardens")}));
    // Without a label of its own, a site is called by its short name.
    EXPECT_EQ(status.sites[1], (InstallSite{2, QStringLiteral("shop"), QStringLiteral("shop")}));
    const SiteStatus older = SiteLabel::read(nlohmann::json::parse(R"({"site_label": "Blog"})"));
    EXPECT_EQ(older.label, QStringLiteral("Blog"));
    EXPECT_TRUE(older.sites.empty());
}

} // namespace
} // namespace quillet::test
