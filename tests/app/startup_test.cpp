// Start-up and shutdown of the whole application: the settings and environment it starts from, the
// window it opens, the restore of the saved sign-in, a shutdown that keeps running uploads for the next
// start, and the real program without a display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "app_fixture.h"
#include "config/app_config.h"
#include "lro/queue/queue_file.h"
#include "saved_queue.h"
#include "window/events_global.h"
#include "window/events_models.h"
#include "window/photo_row_model.h"
#include "window/strings_record.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one test and puts back what was there before.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before the variable is changed, because the pointer from getenv() need not stay
        // valid after setenv(). A variable that was not set leaves old_ without a value.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value means that the variable is to be missing, which differs from setting it to
        // an empty string.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back an empty old value as empty and removes a variable that did not exist. Two objects
    // for the same name must end in reverse order, as nested scopes do.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// The process id keeps parallel runs apart and the counter keeps calls within one run apart:
// process 1234 gets names ending in 1234-0, then 1234-1.
fs::path fresh_temp_dir(const std::string& prefix) {
    static int counter = 0;
    const fs::path dir =
        fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so an earlier run may have left a folder of this name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The application started in this process, on a runtime of its own, from a settings file the test
// writes into a fresh data directory.
class StartupTest : public testing::Test {
  protected:
    // The application ends first, since it may still write to the keychain and the data folder
    // while it runs.
    void TearDown() override {
        stop();
        // The system's keychain outlasts the test run, so each entry put there is taken out again;
        // a missing token means delete.
        for (const auto& [server, user] : entries_)
            store_keychain_entry(*keychain_, server, user, std::nullopt);
        fs::remove_all(data_dir_);
    }

    void write_settings(const Settings& s) { ASSERT_TRUE(write_settings_file(settings_path(), s)); }

    static Settings settings_with_lang(std::optional<std::string> lang) {
        Settings s = settings_default();
        s.lang = std::move(lang);
        return s;
    }

    void put_keychain_entry(const std::string& server, const std::string& user, const std::string& token) {
        // Noted before it is stored, so the clean-up covers the entry even if the check below
        // fails.
        entries_.emplace_back(server, user);
        ASSERT_EQ(store_keychain_entry(*keychain_, server, user, token), KeychainResult::ok);
    }

    // Each call describes the same runtime, keychain and chooser, which lets a test try a second
    // start beside the first. The runtime is passed as a bare pointer: the fixture owns it and
    // must keep it until the application has stopped.
    AppEnv env() {
        AppEnv env;
        env.runtime = runtime_.get();
        env.keychain = keychain_;
        env.chooser = chooser;
        return env;
    }

    void start() {
        app = start_app(env());
        ASSERT_TRUE(app && app->window && app->state);
    }

    // As the program ends: the application first, then the runtime.
    void stop() {
        // TearDown() calls this again after tests that stopped by themselves, hence the check.
        // Tests that start several times call stop_app() directly, because the runtime is not to
        // be shut down between their starts.
        if (app) stop_app(std::move(app));
        runtime_->shutdown();
    }

    MainWindow& window() { return *app->window; }

  private:
    // Declared first: the data directory and the theme are fixed before anything below is built.
    ScopedEnv theme_env_{"LRO_THEME", nullptr};
    // Members are built in the order they are declared: the folder has to exist before the next
    // line puts its path into the environment.
    fs::path data_dir_ = fresh_temp_dir("lro-startup-");
    ScopedEnv data_env_{"LRO_UPLOADER_DATA_DIR", data_dir_.c_str()};
    // Four pool threads; the test of the thread names counts on this number.
    std::unique_ptr<Runtime> runtime_ = std::make_unique<Runtime>(4);
    // Uses the real Secret Service where the machine has one and otherwise a keychain in memory,
    // so the tests run in both places.
    std::shared_ptr<KeychainStore> keychain_ =
        secret_service_available()
            ? make_system_keychain()
            : std::static_pointer_cast<KeychainStore>(std::make_shared<MemoryKeychain>());
    std::vector<std::pair<std::string, std::string>> entries_;

  protected:
    const fs::path& data_dir() const { return data_dir_; }

    // Shared with the application, so a test can set the files to be chosen after the start.
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    // Declared after the runtime and so destroyed before it.
    std::unique_ptr<RunningApp> app;
};

TEST_F(StartupTest, SavedLanguageWinsOverTheSystemLanguage) {
    struct Case {
        const char* lang;
        const char* save;
    };
    const Case cases[] = {{"en", "Save"}, {"vi", "Lưu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        write_settings(settings_with_lang(c.lang));
        start();
        EXPECT_EQ(window().strings()->save(), QString::fromUtf8(c.save));
        EXPECT_TRUE(window().about_text().endsWith("0.2.0")) << window().about_text().toStdString();
        // The data folder admits one running application at a time, so this one has to end before
        // the next case starts.
        stop_app(std::move(app));
    }
}

TEST_F(StartupTest, AnUnknownSavedLanguageFallsBackToTheSystemAndIsKeptInTheFile) {
    write_settings(settings_with_lang("fr"));
    start();
    const QString save = window().strings()->save();
    EXPECT_TRUE(save == "Save" || save == QString::fromUtf8("Lưu")) << save.toStdString();
    // Works out what this machine's own language gives, so the test holds on an English and a
    // Vietnamese system alike.
    const bool system_vi = choose_language(std::nullopt, first_system_language()) == kVietnamese;
    EXPECT_EQ(save, system_vi ? QString::fromUtf8("Lưu") : QString("Save"));
    EXPECT_EQ(read_settings_file(settings_path()).lang, "fr");
}

TEST_F(StartupTest, TheDefaultServerLeavesTheServerFieldEmptyAndAnyOtherIsShownAsSaved) {
    const std::string default_server = DEFAULT_SERVER;
    struct Case {
        std::string saved;
        std::string shown;
    };
    // Only the exact default is hidden. With a slash added it counts as another server and is
    // shown as saved.
    const Case cases[] = {
        {default_server, ""},
        {default_server + "/", default_server + "/"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        Settings s = settings_default();
        s.server = c.saved;
        write_settings(s);
        start();
        EXPECT_EQ(window().login_server().toStdString(), c.shown);
        stop_app(std::move(app));
    }
}

TEST_F(StartupTest, ThemeVariableIsCopiedUnchangedIntoTheThemeSetting) {
    struct Case {
        const char* value;  // nullptr: unset
        const char* theme_setting;
    };
    const Case cases[] = {{"dark", "dark"}, {"DARK", "DARK"}, {nullptr, ""}};
    write_settings(settings_default());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Lives for one round of the loop and then gives back the unset state made by the fixture.
        // It must be in place before start().
        ScopedEnv theme("LRO_THEME", c.value);
        start();
        EXPECT_EQ(window().theme_setting().toStdString(), c.theme_setting);
        stop_app(std::move(app));
    }
}

TEST_F(StartupTest, OpensAVisibleWindowWithEmptyQueueRowsAndTheSharedPhotoRows) {
    write_settings(settings_default());
    start();
    // The window hands out general models; the cast gives null if the model is of another class,
    // and the check below it then ends the test.
    auto* rows = qobject_cast<QueueRowModel*>(window().queue_rows());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->rowCount(), 0);
    auto* photos = qobject_cast<PhotoRowModel*>(window().events_global()->photo_rows());
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->rowCount(), 0);
    EXPECT_EQ(window().screen(), "login");

    ASSERT_TRUE(app->platform_window);
    EXPECT_TRUE(app->platform_window->isVisible());
    EXPECT_EQ(app->platform_window->title(), "Lumaro Uploader");
    EXPECT_EQ(app->platform_window->minimumSize(), QSize(760, 560));
}

// Start-up with a saved sign-in against the fake service.
class StartupSessionTest : public StartupTest {
  protected:
    // Saves a user name but no keychain entry and starts nothing: each test decides whether there
    // is a token to restore.
    void SetUp() override {
        add_club_account(service);
        Settings s = settings_default();
        s.server = service.base_url();
        s.username = "ana";
        s.lang = "en";
        write_settings(s);
    }

    void remember_sign_in() {
        // The token comes straight from the service, without a login request, so tests can expect
        // a login count of zero.
        put_keychain_entry(service.base_url(), "ana", service.issue_tokens("ana").refresh);
    }

    void start_signed_in() {
        remember_sign_in();
        start();
        // Signed in, and the queue file read.
        ASSERT_TRUE(qt_wait_until([&] {
            // All three are needed: the queue is opened after the sign-in, so the page can be
            // showing before there is a queue to work with.
            return window().screen() == "app" && !window().signing_in() &&
                   app->state->session.current_queue();
        }));
    }

    // Destroyed before the base fixture's members, which works because TearDown() has stopped the
    // application by then.
    FakeService service;
};

TEST_F(StartupSessionTest, ASavedUserWithoutKeychainEntryOpensTheSignInPageFilledIn) {
    start();
    EXPECT_EQ(window().screen(), "login");
    EXPECT_EQ(window().login_username(), "ana");
    // Busy only while the keychain is read in the background.
    ASSERT_TRUE(qt_wait_until([&] { return !window().signing_in(); }));
    // Keeps looking a little longer, so that a restore begun late would show up in the checks
    // below.
    qt_spin(200ms);
    EXPECT_FALSE(window().signing_in());
    EXPECT_EQ(window().screen(), "login");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(StartupSessionTest, ASavedSignInIsRestoredWhileTheSignInPageShowsSigningIn) {
    remember_sign_in();
    start();
    // Checked directly after the start, before the event loop has been spun for the answer.
    EXPECT_TRUE(window().signing_in());
    EXPECT_EQ(window().screen(), "login");
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "app" && !window().signing_in(); }));
    EXPECT_EQ(window().account_text(), "ana");
    EXPECT_EQ(service.count("auth.refresh"), 1u);
    EXPECT_EQ(service.count("auth.login"), 0u);
}

TEST_F(StartupSessionTest, ShutdownDuringAnUploadKeepsTheItemResumableInTheQueueFile) {
    ASSERT_NO_FATAL_FAILURE(start_signed_in());
    ASSERT_TRUE(qt_wait_until([&] { return window().upload_event_rows()->rowCount() == 1; }));
    // The event is chosen first, because the files added below go to the chosen event.
    window().select_upload_event(0);

    const fs::path photo = data_dir() / "photos" / "big.jpg";
    fs::create_directories(photo.parent_path());
    write_file(photo, 20'000'000, 'z');
    // Slow enough that the upload is still under way when the window closes.
    app->state->session.current_queue()->set_speed_limit(500'000);
    // The scripted chooser answers with this list when the dialog is opened, so it has to be
    // filled beforehand.
    chooser->files = std::vector<fs::path>{photo};
    window().open_files_dialog();
    ASSERT_TRUE(qt_wait_until([&] { return window().toast_text() == "1 file(s) added"; }));

    const fs::path queue_file = data_dir() / "queue-ana.json";
    ASSERT_TRUE(service.wait_until([&] { return service.count("tus.patch") >= 1; }, 30s));
    // The upload's address must already be in the saved queue before the stop, as it is what lets
    // a later start go on with the same upload.
    ASSERT_TRUE(qt_wait_until([&] {
        const auto items = saved_queue_items(queue_file);
        return items.size() == 1 && items[0].url.has_value();
    }));
    auto upload = service.upload_by_filename("big.jpg");
    ASSERT_TRUE(upload);
    // Makes sure that the stop really falls in the middle: a finished upload would prove nothing.
    ASSERT_LT(upload->offset, 20'000'000u);

    // Ends the runtime as well, so nothing changes the queue file while it is read below.
    stop();

    // What the next start reads: the file and its journal.
    const auto items = saved_queue_items(queue_file);
    ASSERT_EQ(items.size(), 1u);
    const Item& item = items.front();
    EXPECT_EQ(item.name, "big.jpg");
    EXPECT_NE(item.status, ItemStatus::done);
    EXPECT_NE(item.status, ItemStatus::failed);
    ASSERT_TRUE(item.url.has_value());
    // The address has to name the upload the service already holds, not a new one.
    EXPECT_NE(item.url->find(upload->id), std::string::npos) << *item.url;
    EXPECT_LT(item.sent, item.size);
    EXPECT_FALSE(service.upload_by_filename("big.jpg")->finished);
}

// An upload whose first PATCH has arrived whole and whose answer the service holds for 20 s.
class StartupHeldPatchTest : public StartupSessionTest {
  protected:
    void start_held_upload() {
        ASSERT_NO_FATAL_FAILURE(start_signed_in());
        ASSERT_TRUE(qt_wait_until([&] { return window().upload_event_rows()->rowCount() == 1; }));
        window().select_upload_event(0);
        // Set before the file is added, so that the very first PATCH is the one held back.
        service.script("tus.patch", {Fault::delayed(20s)});

        const fs::path photo = data_dir() / "photos" / "held.jpg";
        fs::create_directories(photo.parent_path());
        write_file(photo, 100'000, 'h');
        chooser->files = std::vector<fs::path>{photo};
        window().open_files_dialog();
        // A complete body with no answer is the state wanted: the service has all the bytes and
        // the application cannot know it yet.
        ASSERT_TRUE(service.wait_until(
            [&] {
                const auto patches = service.requests("tus.patch");
                return patches.size() == 1 && patches[0].body_complete;
            },
            30s));
        ASSERT_TRUE(qt_wait_until([&] {
            const auto items = saved_queue_items(queue_file());
            return items.size() == 1 && items[0].url.has_value();
        }));
    }

    fs::path queue_file() const { return data_dir() / "queue-ana.json"; }
};

TEST_F(StartupHeldPatchTest, QuittingDuringAHeldPatchEndsAtOnceAndKeepsTheItemResumable) {
    ASSERT_NO_FATAL_FAILURE(start_held_upload());
    const auto upload = service.upload_by_filename("held.jpg");
    ASSERT_TRUE(upload);

    const auto begin = std::chrono::steady_clock::now();
    stop();
    // Waiting for the held PATCH would take its 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);

    // What the next start reads: the file and its journal.
    const auto items = saved_queue_items(queue_file());
    ASSERT_EQ(items.size(), 1u);
    const Item& item = items.front();
    // Either state is taken up again by the next start. Done would claim an answer that never
    // came.
    EXPECT_TRUE(item.status == ItemStatus::queued || item.status == ItemStatus::uploading)
        << static_cast<int>(item.status);
    ASSERT_TRUE(item.url.has_value());
    EXPECT_NE(item.url->find(upload->id), std::string::npos) << *item.url;
}

// The names of this process's threads, as the system shows them.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Linux lists each thread of the process as a folder here, with its name in the file "comm".
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between the listing and the reading; its name is then left out.
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

TEST_F(StartupHeldPatchTest, WhileAnUploadRunsEveryThreadOfTheRuntimeIsNamedLroNet) {
    // The upload is held so that its thread is still alive when the names are read.
    ASSERT_NO_FATAL_FAILURE(start_held_upload());
    // Four pool threads, one dispatcher and one running upload make the 6 expected at least. Names
    // without the "lro-" prefix, such as those of the toolkit's threads, are passed over.
    int net = 0;
    for (const std::string& name : thread_names()) {
        if (name == "lro-net") ++net;
        // The keychain's own thread is the toolkit's, not the runtime's.
        else if (name.rfind("lro-", 0) == 0 && name != "lro-keychain")
            ADD_FAILURE() << name;
    }
    // The pool, the queue's dispatcher and the running upload at least.
    EXPECT_GE(net, 6);
}

// The real program on a data folder of its own, with the offscreen platform.
QProcess* start_program(QProcess& proc, const fs::path& data) {
    // Starts from this process's environment, so the program finds its libraries and session
    // services as the test does.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LRO_UPLOADER_DATA_DIR", QString::fromStdString(data.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    proc.setProcessEnvironment(env);
    // Returns before the program is up; callers wait for the start and for the end themselves.
    proc.start(QStringLiteral(LRO_APP_BINARY), {});
    return &proc;
}

// The program never runs without its lock: a folder or a link under the lock file's name stops the
// start, and the message names it and says what to do, in the user's language.
TEST_F(StartupTest, AFolderOrALinkNamedLikeTheLockFileStopsTheStartAndSaysWhatToDo) {
    const fs::path name = data_dir() / "instance.lock";
    struct Case {
        const char* lang;
        bool link;
        std::string told;
    };
    const Case cases[] = {
        {"en", false,
         "“" + name.string() +
             "” is a folder or a link, not the lock file of Lumaro Uploader. Remove it or give it another "
             "name, then start Lumaro Uploader again."},
        {"vi", true,
         "“" + name.string() +
             "” là một thư mục hoặc một liên kết, không phải tệp khóa của Lumaro Uploader. Hãy xóa hoặc "
             "đổi tên nó, rồi mở lại Lumaro Uploader."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Clears what the case before left. For a link this removes the link itself, not what it
        // points to.
        fs::remove_all(name);
        if (c.link)
            fs::create_symlink(data_dir() / "elsewhere", name);
        else
            fs::create_directory(name);
        // The message appears before there is a window, so its language has to come from the saved
        // settings.
        write_settings(settings_with_lang(c.lang));
        try {
            auto started = start_app(env());
            // Reached only if no exception came, which would mean that the program runs without
            // its lock.
            ADD_FAILURE() << "started without the lock";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.told);
        }
        // The refusal must leave the folder or link where it was. The link points to nothing, and
        // is_symlink() looks at the link itself, so it still counts.
        EXPECT_TRUE(c.link ? fs::is_symlink(name) : fs::is_directory(name)) << "touched";
    }
}

TEST_F(StartupTest, ASecondCopyOnTheSameDataFolderSaysItIsAlreadyRunningAndEnds) {
    start();
    // First a second start within this process, then one as a separate program: the lock has to
    // hold against both.
    try {
        auto second = start_app(env());
        ADD_FAILURE() << "a second start on the same data folder went on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Lumaro Uploader is already running.");
    }

    QProcess other;
    start_program(other, data_dir());
    ASSERT_TRUE(other.waitForStarted(10'000)) << other.errorString().toStdString();
    // A program that does not end is killed before the test fails, so it is not left running.
    if (!other.waitForFinished(20'000)) {
        other.kill();
        other.waitForFinished(5'000);
        FAIL() << "the second program kept running";
    }
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 1);
    // The same text as the exception above, with the program's "Error: " in front and a line end
    // behind.
    EXPECT_EQ(other.readAllStandardError().toStdString(), "Error: Lumaro Uploader is already running.\n");
    EXPECT_TRUE(window().events_global());  // the first one runs on
}

TEST_F(StartupTest, ALockLeftByAProgramThatDiedIsTakenOver) {
    const fs::path lock_file = data_dir() / "instance.lock";
    QProcess first;
    start_program(first, data_dir());
    ASSERT_TRUE(first.waitForStarted(10'000)) << first.errorString().toStdString();
    // An empty file is not enough: the lock's holder is written into it. The result is kept and
    // checked only after the kill, so that a failure does not leave the program running.
    const bool locked = qt_wait_until([&] { return !slurp(lock_file).empty(); }, 20s);
    first.kill();  // no chance to release its lock
    first.waitForFinished(10'000);
    ASSERT_TRUE(locked) << "the program took no lock";
    // The killed program leaves its file behind, which is the situation the start below has to
    // cope with.
    ASSERT_TRUE(fs::exists(lock_file));

    start();
    qint64 holder = 0;
    EXPECT_TRUE(QLockFile(QString::fromStdString(lock_file.string())).getLockInfo(&holder, nullptr, nullptr));
    // The process id inside the file must now be this process's, which shows that the lock was
    // taken over and not merely ignored.
    EXPECT_EQ(holder, QCoreApplication::applicationPid());
    stop();
    EXPECT_FALSE(fs::exists(lock_file)) << "released at the end";
}

// The real program with no display: the toolkit's failure becomes the program's error.
TEST(StartupProcessTest, WithoutADisplayTheProgramPrintsTheToolkitErrorAndExitsWithOne) {
    const fs::path dir = fresh_temp_dir("lro-startup-proc-");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these two variables the xcb platform chosen below has no display to connect to.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LRO_UPLOADER_DATA_DIR", QString::fromStdString(dir.string()));

    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(LRO_APP_BINARY), {});
    ASSERT_TRUE(proc.waitForStarted(10'000)) << proc.errorString().toStdString();
    if (!proc.waitForFinished(10'000)) {
        proc.kill();
        proc.waitForFinished(5'000);
        fs::remove_all(dir);
        FAIL() << "the program did not end without a display";
    }
    const std::string out = proc.readAllStandardOutput().toStdString();
    const std::string err = proc.readAllStandardError().toStdString();
    // There is no fixture here to clean up, so the folder goes before the checks and also on the
    // way out after a hang.
    fs::remove_all(dir);

    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 1);
    EXPECT_TRUE(err.starts_with("Error: ")) << err;
    // The toolkit words the rest of the message itself, so only this part of it is looked for.
    EXPECT_NE(err.find("platform plugin"), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace lro::test
