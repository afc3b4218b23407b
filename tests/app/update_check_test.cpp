// The update check against a web server of the test's own on 127.0.0.1.
#include "app/update_check.h"

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/window_commands.h"
#include "app/zed_app.h"
#include "resources/command_ids.h"
#include "frame_start.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/url_recorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

using namespace qm;
using namespace qm::app;
using test::CannedHttpServer;

using qm::test::UrlRecorder;

namespace {

constexpr const char *kUpToDate = "The installed IDE version is up to date.";
constexpr const char *kNotUpToDate = "The installed IDE version is not up to date.  Opening "
                                     "Development Software Downloads page.";
constexpr const char *kDownloads = "https://downloads.example.com/ide";

// Waits for the check's answer, at most five seconds.
bool waitFor(UpdateCheck &check)
{
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (check.running())
        loop.exec();
    return !check.running();
}

struct Network : ::testing::Test
{
    Network() { manager.setProxy(QNetworkProxy::NoProxy); }
    ~Network() override { QDesktopServices::unsetUrlHandler("https"); }
    void SetUp() override { QDesktopServices::setUrlHandler("https", &pages, "open"); }

    UpdateAddresses addresses(const std::string &path) const
    {
        return {server.url("/"), server.url(path), kDownloads};
    }

    QNetworkAccessManager manager;
    CannedHttpServer server;
    UrlRecorder pages;
};

} // namespace

TEST(UpdateVersion, MatchesTheKeyAsAWholeVersion)
{
    EXPECT_EQ(updateVersionKey("5.18.00"), "5.18");
    const struct
    {
        const char *text;
        bool names;
    } cases[] = {
        {"Release 5.18 is current", true}, {"5.18.01", true},  {"V5.18", true},
        {"5.18", true},                    {"5.17", false},    {"15.18", false},
        {"5.180", false},                  {"x.5.18", false},  {"15.18 then 5.18\n", true},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mentionsVersion(c.text, "5.18"), c.names);
    }
}

// Sound: the answer follows the whole version in the first 1023 bytes of a 2xx body, however
// it arrives; an error page, a silent or absent server each say so and open nothing. Faulty: a
// substring match, one read, and an error page read as the version text.
TEST_F(Network, AnswersFromTheFirstBytesOfASuccessfulReply)
{
    const std::string filler(1030, 'x');
    const struct
    {
        const char *what;
        CannedHttpServer::Answer answer;
        std::string box;
        bool opensPage;
    } cases[] = {
        {"named", {"200 OK", {"Current release: 5.18 (December)\n"}, {}}, kUpToDate, false},
        {"a later build", {"200 OK", {"5.18.01\n"}, {}}, kUpToDate, false},
        {"with a V", {"200 OK", {"V5.18\n"}, {}}, kUpToDate, false},
        {"older", {"200 OK", {"5.17\n"}, {}}, kNotUpToDate, true},
        {"a longer major", {"200 OK", {"15.18\n"}, {}}, kNotUpToDate, true},
        {"a longer minor", {"200 OK", {"5.180\n"}, {}}, kNotUpToDate, true},
        {"only after byte 1023", {"200 OK", {filler + " 5.18"}, {}}, kNotUpToDate, true},
        {"in three pieces", {"200 OK", {"Releases: ", "5.17, ", "5.18\n"}, {}}, kUpToDate,
         false},
        {"an error page", {"404 Not Found", {"5.17 5.18 page not found"}, {}},
         "Could not check for updates: " + server.url("/v.txt") + ": 404 Not Found", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer("/v.txt", c.answer);
        pages.urls.clear();
        test::ScriptedMessageBox boxes;
        boxes.expectOk(c.box);
        UpdateCheck check(manager, 3000);
        ASSERT_TRUE(check.start(addresses("/v.txt"), "5.18.00"));
        EXPECT_FALSE(check.start(addresses("/v.txt"), "5.18.00")) << "one at a time";
        ASSERT_TRUE(waitFor(check));
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(pages.urls, c.opensPage ? std::vector<QUrl>{QUrl(kDownloads)}
                                          : std::vector<QUrl>{});
    }
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests().back().find("User-Agent: InetURL/1.0\r\n"), std::string::npos);
}

TEST_F(Network, FollowsARedirectAndSaysWhenTheHostCannotBeReached)
{
    server.answer("/old", {"302 Found", {}, "Location: " + server.url("/new") + "\r\n"});
    server.answer("/new", {"200 OK", {"5.18\n"}, {}});
    test::ScriptedMessageBox boxes;
    boxes.expectOk(kUpToDate);
    UpdateCheck redirected(manager, 3000);
    redirected.start(addresses("/old"), "5.18.00");
    ASSERT_TRUE(waitFor(redirected));

    // A server that takes the connection and never answers runs into the time-out.
    boxes.expectOk("Could not check for updates: " + server.url("/silent") + ": timed out");
    UpdateCheck silent(manager, 300);
    silent.start(addresses("/silent"), "5.18.00");
    ASSERT_TRUE(waitFor(silent));

    const UpdateAddresses closed = addresses("/v.txt");
    server.stop();
    boxes.expectOk("Could not connect to 127.0.0.1.");
    UpdateCheck refused(manager, 3000);
    refused.start(closed, "5.18.00");
    ASSERT_TRUE(waitFor(refused));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(pages.urls.empty());
}

// Sound: the whole transfer ends at the time-out however the bytes trickle, a body cut short
// says so, and a server's long reason phrase is cut at a line's length. Faulty: the time-out
// restarted with every byte (a trickling server held the check for half an hour and then read
// as "not up to date"), a cut body read as an unreachable host, and the phrase was shown whole.
TEST_F(Network, TricklingCutAndWordyServersAreToldInBoundedWords)
{
    CannedHttpServer::Answer trickle;
    trickle.pieces.assign(60, "x"); // one byte every 20 ms, 1.2 s in all
    server.answer("/trickle", trickle);
    server.answer("/cut", {"200 OK", {"5.18 but not all of"}, "Content-Length: 5000\r\n"});
    const std::string phrase(100000, 'r');
    server.answer("/wordy", {"500 " + phrase, {}, {}});
    const struct
    {
        const char *path;
        std::string box;
    } cases[] = {
        {"/trickle", server.url("/trickle") + ": timed out"},
        {"/cut", server.url("/cut") + ": the answer was cut short"},
        {"/wordy", server.url("/wordy") + ": 500 " + phrase.substr(0, 80) + "..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        test::ScriptedMessageBox boxes;
        boxes.expectOk();
        UpdateCheck check(manager, 400);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(check.start(addresses(c.path), "5.18.00"));
        ASSERT_TRUE(waitFor(check));
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests()[0].text, "Could not check for updates: " + c.box);
        EXPECT_TRUE(pages.urls.empty());
    }
}

// Sound: the command returns at once, the frame's timers run while the reply is awaited, and
// the command stays disabled until the answer. Faulty: a nested wait, or a second request.
TEST_F(Network, TheCommandWaitsBesideTheInterfaceAndRunsOnceAtATime)
{
    CZedApp app;
    CMainFrame *frame = test::startFrame(app, {{"Load Project", "0"}});
    ASSERT_NE(frame, nullptr);
    frame->settings().updateSite = server.url("/");
    frame->settings().updateVersionFile = server.url("/silent");
    auto owned = std::make_unique<UpdateCheck>(manager, 300);
    UpdateCheck &check = *owned;
    frame->windowCommands().setUpdateCheck(std::move(owned));

    test::ScriptedMessageBox boxes;
    boxes.expectOk("Could not check for updates: " + server.url("/silent") + ": timed out");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::CheckForUpdates));
    EXPECT_TRUE(check.running());
    EXPECT_FALSE(frame->hub()->execute(resources::cmd::CheckForUpdates));
    ASSERT_TRUE(waitFor(check));
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(frame->hub()->evaluate(resources::cmd::CheckForUpdates).enabled);
}
