#include "window/screen_machine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "window/start_install.hpp"

namespace kavrel {
namespace {

// The last component is already the program's folder name, so starting an install with this
// default leaves the text unchanged, and tests can compare against it directly.
constexpr const char* kDefaultFolder = "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara";

// The engine as the window sees it, recording each call; the install runs when a test says so.
class FakeSteps final : public WindowSteps {
  public:
    // Tests compare these strings exactly and in order, so a change in the wording of an entry has
    // to be made in the expectations too.
    std::vector<std::string> log;
    StepResult removal_result = StepResult::success();
    // The default install reports full progress and succeeds. Tests replace it to fail, to throw
    // or to report another fraction.
    std::function<StepResult(const ProgressCallback&)> install =
        [](const ProgressCallback& progress) {
            progress(1.0f);
            return StepResult::success();
        };

    std::string default_install_folder() override { return kDefaultFolder; }
    std::string absolute_folder(std::string folder) override {
        return folder.size() > 2 && folder[1] == ':' ? folder : "C:\\cwd\\" + folder;
    }
    bool package_is_usable() override { return true; }
    StepResult run_install(const std::string& folder, bool desktop,
                           const ProgressCallback& progress) override {
        log.push_back("install " + folder + (desktop ? " +desktop" : ""));
        return install(progress);
    }
    StepResult remove_own_installation(SelfDelete self_delete) override {
        log.push_back(self_delete == SelfDelete::ByCaller ? "remove, self-delete later" : "remove");
        return removal_result;
    }
    void schedule_self_delete() override { log.push_back("self-delete"); }
    void launch_program(const std::string& folder) override { log.push_back("launch " + folder); }
    // Marked, so that a death test sees which way the text went.
    void write_standard_error(std::string_view text) override {
        const std::string marked = "steps' standard error: " + std::string(text);
        std::fwrite(marked.data(), 1, marked.size(), stderr);
    }
};

// Threads that start only when the test runs them, or never.
struct FakeThreads {
    // Dropping a body without running it destroys what it captured, which is how tests imitate a
    // worker that ends without sending a result.
    std::vector<std::function<void()>> bodies;
    // When set, the spawner returns this message and keeps no body, as a thread that could not
    // start.
    std::optional<std::string> failure;

    SpawnThread spawner() {
        // The lambda reads failure at the time of the call, so a test may set it after the
        // services were built. It holds this, so the FakeThreads object must outlive the services.
        return [this](std::function<void()> body) -> std::optional<std::string> {
            if (failure) return failure;
            bodies.push_back(std::move(body));
            return std::nullopt;
        };
    }
    void run_all() {
        for (auto& body : bodies) body();
        bodies.clear();
    }
};

class Window : public ::testing::Test {
  protected:
    // The folder picker reads picked when it is called, so a test can change the answer between
    // clicks without rebuilding the services.
    Window() : services{steps, [this] { return picked; }, threads.spawner()} {}

    // Puts the app straight on a screen with the default folder and options, without walking
    // through the screens that normally lead there.
    InstallerApp app_on(Screen screen) {
        InstallerApp app = new_installer_app(false, steps);
        app.screen = std::move(screen);
        return app;
    }
    // The `Installing` screen of a real start, its worker not yet run.
    InstallerApp installing() {
        InstallerApp app = new_installer_app(false, steps);
        start_install(app, services, repaint);
        return app;
    }

    // The declaration order matters: services is initialised from steps and threads, so both must
    // be declared, and therefore constructed, before it.
    FakeSteps steps;
    FakeThreads threads;
    // No value stands for a folder dialog that the user cancelled.
    std::optional<std::string> picked;
    WindowServices services;
    int repaints = 0;
    RequestRepaint repaint = [this] { ++repaints; };
};

TEST_F(Window, StartsOnTheFolderScreenOrTheRemovalQuestion) {
    for (const bool removal : {false, true}) {
        const InstallerApp app = new_installer_app(removal, steps);
        // Screens are compared by their position in the variant: 0 folder, 1 installing, 2
        // installed, 3 removal question, 4 removed, 5 failed. Reordering the alternatives would
        // break these numbers throughout the tests.
        EXPECT_EQ(app.screen.index(), removal ? 3u : 0u);
        EXPECT_EQ(app.folder, kDefaultFolder);
        EXPECT_TRUE(app.create_desktop_shortcut);
        EXPECT_TRUE(app.open_after_install);
    }
}

// Every row of the transition table whose next screen does not depend on the worker.
TEST_F(Window, ButtonsMoveBetweenScreens) {
    // One row gives the starting screen, the clicks and the picker's answer, then the expected
    // screen index, whether the window closes, and the exact engine calls.
    struct Row {
        const char* name;
        Screen screen;
        Clicks clicks;
        std::optional<std::string> picked;
        std::size_t next;
        bool closes;
        std::vector<std::string> log;
    };
    const std::string plenara = kDefaultFolder;
    // The rows are not const because each screen is moved into its app, so a row can be run once.
    Row rows[] = {
        {"Alterar…, folder picked",
         ChooseFolder{},
         {.change_folder = true},
         "D:\\Apps",
         0,
         false,
         {}},
        {"Alterar…, cancelled",
         ChooseFolder{},
         {.change_folder = true},
         std::nullopt,
         0,
         false,
         {}},
        {"Instalar", ChooseFolder{}, {.install = true}, std::nullopt, 1, false, {}},
        {"Cancelar on the folder screen",
         ChooseFolder{},
         {.cancel = true},
         std::nullopt,
         0,
         true,
         {}},
        {"Concluir", Installed{}, {.finish = true}, std::nullopt, 2, true, {"launch " + plenara}},
        {"Remover, success",
         ConfirmRemoval{},
         {.remove = true},
         std::nullopt,
         4,
         false,
         {"remove, self-delete later"}},
        {"Cancelar on the removal question",
         ConfirmRemoval{},
         {.cancel = true},
         std::nullopt,
         3,
         true,
         {}},
        {"Fechar after the removal", Removed{}, {.close = true}, std::nullopt, 4, true, {}},
        {"Tentar de novo", Failed{"x"}, {.retry = true}, std::nullopt, 0, false, {}},
        {"Fechar after a failure", Failed{"x"}, {.close = true}, std::nullopt, 5, true, {}},
        {"no click", Failed{"x"}, {}, std::nullopt, 5, false, {}},
        // Buttons of other screens are not there.
        {"others' buttons on the folder screen",
         ChooseFolder{},
         {.finish = true, .remove = true, .retry = true, .close = true},
         std::nullopt,
         0,
         false,
         {}},
        {"others' buttons on Installed",
         Installed{},
         {.install = true, .cancel = true, .close = true},
         std::nullopt,
         2,
         false,
         {}},
        {"others' buttons on Removed",
         Removed{},
         {.cancel = true, .finish = true},
         std::nullopt,
         4,
         false,
         {}},
    };
    for (Row& row : rows) {
        steps.log.clear();
        picked = row.picked;
        InstallerApp app = app_on(std::move(row.screen));
        // The return value says whether the window is to close. A closing click leaves the screen
        // as it was: "Concluir" closes with the index still 2.
        EXPECT_EQ(apply_clicks(app, row.clicks, services, repaint), row.closes) << row.name;
        EXPECT_EQ(app.screen.index(), row.next) << row.name;
        EXPECT_EQ(steps.log, row.log) << row.name;
        // The "Instalar" row leaves a worker waiting. It is discarded here unrun, which is also
        // why that row expects an empty log even though the screen is already Installing.
        threads.bodies.clear();
    }
}

TEST_F(Window, PickedFolderIsNormalizedAndCancelKeepsTheText) {
    struct Case {
        std::optional<std::string> picked;
        const char* shown;
    };
    // A picked folder gets the program folder appended unless its last component is already an
    // accepted name. "D:\Apps" gains "Kavrel Plenara", while "D:\kavrel ATELO" stays as typed, so
    // the comparison ignores case and accepts either name.
    const Case cases[] = {
        {"D:\\Apps", "D:\\Apps\\Kavrel Plenara"},
        {"D:\\kavrel ATELO", "D:\\kavrel ATELO"},
        {"E:\\Kavrel Plenara", "E:\\Kavrel Plenara"},
        {std::nullopt, "texto que a usuária editou"},
    };
    for (const Case& c : cases) {
        picked = c.picked;
        InstallerApp app = app_on(ChooseFolder{});
        app.folder = "texto que a usuária editou";
        apply_clicks(app, {.change_folder = true}, services, repaint);
        EXPECT_EQ(app.folder, c.shown);
    }
}

TEST_F(Window, ConcluirStartsTheProgramOnlyWhenAsked) {
    InstallerApp app = app_on(Installed{});
    app.open_after_install = false;
    EXPECT_TRUE(apply_clicks(app, {.finish = true}, services, repaint));
    // The true result above together with an empty log shows that the window closes without a
    // launch.
    EXPECT_TRUE(steps.log.empty());
}

TEST_F(Window, FailedRemovalShowsTheMessageAndLeavesTheUninstaller) {
    steps.removal_result = StepResult::failure("pasta do programa não encontrada");
    InstallerApp app = app_on(ConfirmRemoval{});
    apply_clicks(app, {.remove = true}, services, repaint);
    ASSERT_TRUE(std::holds_alternative<Failed>(app.screen));
    EXPECT_EQ(std::get<Failed>(app.screen).message, "pasta do programa não encontrada");
    // A failed removal must leave the flag unset, because the uninstaller is still needed for
    // another attempt.
    EXPECT_FALSE(services.self_delete_due);

    // "Tentar de novo" leads to the folder screen with the default folder and both options.
    apply_clicks(app, {.retry = true}, services, repaint);
    EXPECT_TRUE(std::holds_alternative<ChooseFolder>(app.screen));
    EXPECT_EQ(app.folder, kDefaultFolder);
    EXPECT_TRUE(app.create_desktop_shortcut && app.open_after_install);

    // The same services object now sees a successful removal, so the flag checked next goes from
    // false to true through this click alone.
    steps.removal_result = StepResult::success();
    InstallerApp again = app_on(ConfirmRemoval{});
    apply_clicks(again, {.remove = true}, services, repaint);
    EXPECT_TRUE(services.self_delete_due);
}

TEST_F(Window, InstallingMovesOnlyWhenAResultArrives) {
    struct Case {
        const char* name;
        std::function<StepResult(const ProgressCallback&)> install;
        bool run_worker;
        std::size_t next;
        const char* message;
    };
    // An exception must not escape the worker: it is turned into a failure message. One derived
    // from std::exception adds its text after a colon; a thrown int has no text, so the message
    // stands alone.
    const Case cases[] = {
        {"nothing yet", nullptr, false, 1, nullptr},
        {"success", [](const ProgressCallback&) { return StepResult::success(); }, true, 2,
         nullptr},
        {"failure",
         [](const ProgressCallback&) { return StepResult::failure("D:\\a está em uso."); }, true, 5,
         "D:\\a está em uso."},
        {"a worker that throws reports the step's failure",
         [](const ProgressCallback&) -> StepResult { throw std::runtime_error("bad_alloc"); }, true,
         5, "erro inesperado na instalação: bad_alloc"},
        {"a worker that throws something else",
         [](const ProgressCallback&) -> StepResult { throw 7; }, true, 5,
         "erro inesperado na instalação"},
    };
    for (const Case& c : cases) {
        // The first row has no function, so the fixture's default stays in place; its worker is
        // not run, so the default is not called either.
        if (c.install) steps.install = c.install;
        InstallerApp app = installing();
        if (c.run_worker) threads.run_all();
        poll_install(app);
        ASSERT_EQ(app.screen.index(), c.next) << c.name;
        if (c.message) {
            EXPECT_EQ(std::get<Failed>(app.screen).message, c.message) << c.name;
        }
        // No button acts on Installing.
        if (c.next == 1) {
            // Sets all seven buttons at once. The false result shows that not even the cancelling
            // and closing ones close the window during an install.
            EXPECT_FALSE(
                apply_clicks(app, {true, true, true, true, true, true, true}, services, repaint));
        }
        threads.bodies.clear();
    }
}

TEST_F(Window, AWorkerThatEndsWithoutSendingLeavesInstallingInPlace) {
    InstallerApp app = installing();
    threads.bodies.clear();  // the worker's input goes without a send
    auto& screen = std::get<Installing>(app.screen);
    // Looking at the channel here does not disturb the poll below: a disconnected channel gives
    // the same answer again.
    EXPECT_EQ(screen.result_receiver.try_receive().status, ResultReceiver::Status::Disconnected);
    poll_install(app);
    EXPECT_TRUE(std::holds_alternative<Installing>(app.screen));
}

TEST_F(Window, StartInstallTrimsNormalizesAndWritesTheFolderBack) {
    struct Case {
        const char* field;
        const char* folder;
    };
    // The first row trims to "D:\Apps" and then gains the program folder. The literals are split
    // after the byte escapes because a hexadecimal escape takes in all following hex digits, and
    // the D of the drive would become part of it.
    const Case cases[] = {
        {"  D:\\Apps \t", "D:\\Apps\\Kavrel Plenara"},
        {"\xC2\xA0"
         "D:\\Apps\xE3\x80\x80",
         "D:\\Apps\\Kavrel Plenara"},
        {"\xE2\x80\xA8"
         "D:\\Kavrel Atelo\xE2\x80\xA8",
         "D:\\Kavrel Atelo"},
        // Only white space: the relative folder, made absolute against the current folder.
        {" \xE3\x80\x80 ", "C:\\cwd\\Kavrel Plenara"},
        {"apps", "C:\\cwd\\apps\\Kavrel Plenara"},
    };
    for (const Case& c : cases) {
        steps.log.clear();
        InstallerApp app = app_on(ChooseFolder{});
        app.folder = c.field;
        app.create_desktop_shortcut = false;
        start_install(app, services, repaint);
        EXPECT_EQ(app.folder, c.folder);
        ASSERT_TRUE(std::holds_alternative<Installing>(app.screen));
        // Checked before the worker runs, since the default install would store 1.0 in the cell.
        EXPECT_EQ(std::get<Installing>(app.screen).progress_cell->load(), 0.0f);
        // The worker's copy is its own: a later edit of the field does not reach it.
        app.folder = "Z:\\outra";
        threads.run_all();
        // No "+desktop" suffix, as the option was switched off before the start; the worker
        // received the option as it then was.
        EXPECT_EQ(steps.log, std::vector<std::string>{"install " + std::string(c.folder)});
    }
}

TEST_F(Window, AWorkerThatCannotStartStopsTheProcess) {
    threads.failure = "Resource temporarily unavailable";
    InstallerApp app = app_on(ChooseFolder{});
    EXPECT_EXIT(start_install(app, services, repaint), ::testing::ExitedWithCode(101),
                "steps' standard error: failed to spawn thread: Resource temporarily unavailable");
}

// The layout as a recorder: which screen and folder each frame drew, and the clicks it reports.
class RecordingLayout final : public ScreenLayout {
  public:
    std::vector<std::pair<std::size_t, std::string>> drawn;
    Clicks next_clicks;

    Clicks draw(InstallerApp& app, WindowServices&) override {
        drawn.emplace_back(app.screen.index(), app.folder);
        // The exchange clears the clicks, so a prepared click acts in one frame and later frames
        // report none.
        return std::exchange(next_clicks, Clicks{});
    }
};

TEST_F(Window, AScreenReplacedDuringAFrameShowsFromTheNextFrame) {
    RecordingLayout layout;
    InstallerApp app = app_on(ChooseFolder{});
    app.folder = " D:\\Apps ";

    // The click is applied after the screen was drawn, so this frame still records the folder
    // screen with the untrimmed text.
    layout.next_clicks = {.install = true};
    EXPECT_FALSE(run_frame(app, layout, services, repaint));  // "Cancelar" still laid out
    EXPECT_FALSE(run_frame(app, layout, services, repaint));
    // The result arrives between frames: the next frame shows it.
    threads.run_all();
    EXPECT_FALSE(run_frame(app, layout, services, repaint));
    layout.next_clicks = {.finish = true};
    EXPECT_TRUE(run_frame(app, layout, services, repaint));

    const std::string folder = "D:\\Apps\\Kavrel Plenara";
    // Four frames, four entries: the folder screen as typed, Installing with the normalized
    // folder, then Installed twice. The third entry is already 2, which requires the poll to come
    // before the drawing within a frame.
    EXPECT_EQ(layout.drawn, (std::vector<std::pair<std::size_t, std::string>>{
                                {0, " D:\\Apps "}, {1, folder}, {2, folder}, {2, folder}}));
    EXPECT_EQ(steps.log,
              (std::vector<std::string>{"install " + folder + " +desktop", "launch " + folder}));
}

TEST_F(Window, RetryAfterAFailedInstallStartsAFreshWorker) {
    RecordingLayout layout;
    steps.install = [](const ProgressCallback& progress) {
        progress(0.45f);
        return StepResult::failure("não deu");
    };
    InstallerApp app = app_on(ChooseFolder{});
    layout.next_clicks = {.install = true};
    run_frame(app, layout, services, repaint);
    // Taken while the first Installing screen still exists, so that the cell of the second attempt
    // can be compared with it after the screen has been replaced.
    const auto first_cell = std::get<Installing>(app.screen).progress_cell;
    threads.run_all();
    EXPECT_EQ(first_cell->load(), 0.45f);
    EXPECT_EQ(repaints, 2);  // one after the store, one after the result

    layout.next_clicks = {.retry = true};
    run_frame(app, layout, services, repaint);  // draws Failed, then goes back
    EXPECT_TRUE(std::holds_alternative<ChooseFolder>(app.screen));
    layout.next_clicks = {.install = true};
    run_frame(app, layout, services, repaint);
    const auto& second = std::get<Installing>(app.screen);
    // A separate cell keeps a late store by the first worker from showing as progress of the
    // second, which must start at 0.
    EXPECT_NE(second.progress_cell, first_cell);
    EXPECT_EQ(second.progress_cell->load(), 0.0f);
    // The last frame drew the folder screen before its click replaced it, which also shows that
    // the retry restored the default folder.
    EXPECT_EQ(layout.drawn.back(), (std::pair<std::size_t, std::string>{0, kDefaultFolder}));
}

TEST(ProgressText, WholePercentOfTheLimitedFraction) {
    struct Case {
        float fraction;
        const char* text;
    };
    // The fraction is limited to 0 through 1 and the percentage cut, not rounded: 0.999 gives 99.
    // The stored 0.9f lies just below 0.9, so a product taken in double and then cut would give
    // 89; in float it rounds to 90.
    const Case cases[] = {{0.0f, "0%"},
                          {0.9f, "90%"},
                          {1.0f, "100%"},
                          {0.999f, "99%"},
                          {(3.0f / 11.0f) * 0.9f, "24%"},
                          {-0.5f, "0%"},
                          {1.5f, "100%"}};
    for (const Case& c : cases) EXPECT_EQ(progress_text(c.fraction), c.text) << c.fraction;
}

}  // namespace
}  // namespace kavrel
