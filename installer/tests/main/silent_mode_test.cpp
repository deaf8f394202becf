/*
 * Runs run_silent_mode on argument lists against a fake set of setup steps that touches no disk
 * and writes the calls of interest as lines in a log. Comparing the whole log checks which steps
 * ran, with which folder and in what order, while the return value is checked as the exit status.
 * Install results are queued beforehand, so a test decides how often an update fails before it
 * succeeds. The tests go from dispatch by switches through failure reports to the retries of an
 * update.
 */
#include "main/silent_mode.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace kavrel {
namespace {

// It already ends in Kavrel Plenara, and the expected logs show it used as it is, with no second
// folder name appended.
constexpr const char* kDefaultFolder = "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara";
// Holds the words "em uso", which make an update try again.
constexpr const char* kInUse = "C:\\x\\kavrel-atelo.exe está em uso. Feche o Kavrel Plenara e tente de novo.";

// Records every call in order; install results are scripted.
class RecordingSteps final : public SetupSteps {
public:
    // The default folder, the absolute path and the package check leave no line here, so expected
    // logs don't mention them.
    std::vector<std::string> log;
    // Results for successive installs. An empty queue means success, and the last entry is never
    // removed, so a single failure stands for a failure on every attempt.
    std::deque<StepResult> install_results;
    StepResult removal_result = StepResult::success();
    bool desktop_exists = false;

    std::string default_install_folder() override { return kDefaultFolder; }
    // A drive letter, a colon and at least one more character count as absolute: "D:\Apps" comes
    // back unchanged and "apps" becomes "C:\cwd\apps". The fixed working folder keeps the expected
    // logs the same wherever the tests run.
    std::string absolute_folder(std::string folder) override {
        if (folder.size() >= 2 && folder[1] == ':' && folder.size() > 2) return folder;
        return "C:\\cwd\\" + folder;
    }
    bool package_is_usable() override { return true; }
    StepResult remove_own_installation(SelfDelete self_delete) override {
        // Silent removal starts the delayed deletion itself, at the step's end.
        log.push_back(self_delete == SelfDelete::AtOnce ? "remove" : "remove, self-delete later");
        return removal_result;
    }
    void schedule_self_delete() override { log.push_back("self-delete"); }
    bool desktop_shortcut_exists() override {
        log.push_back("desktop?");
        return desktop_exists;
    }
    StepResult run_install(const std::string& folder, bool desktop, const ProgressCallback& progress) override {
        // Calling it unconditionally means silent mode has to pass a callable progress callback
        // even though it shows no window.
        progress(0.5f);
        log.push_back("install " + folder + (desktop ? " +desktop" : ""));
        if (install_results.empty()) return StepResult::success();
        StepResult result = install_results.front();
        // Popping stops at one entry, which then answers all later calls: failure, failure,
        // success gives success from the third call on.
        if (install_results.size() > 1) install_results.pop_front();
        return result;
    }
    void launch_program(const std::string& folder) override { log.push_back("launch " + folder); }
    void pause(std::chrono::milliseconds duration) override {
        log.push_back("pause " + std::to_string(duration.count()));
    }
    void write_result_file(const std::string& path, std::string_view content) override {
        log.push_back("result " + path + " " + std::string(content));
    }
    void write_standard_error(std::string_view text) override { log.push_back("stderr " + std::string(text)); }

    // Counts the entries that begin with the prefix; rfind from position 0 can match only at the
    // start, so words inside a path or message don't count.
    std::size_t count(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& entry : log) n += entry.rfind(prefix, 0) == 0;
        return n;
    }
};

// One command line with the complete log it must produce; the name is printed when the row fails.
struct DispatchCase {
    const char* name;
    Arguments arguments;
    std::vector<std::string> expected_log;
};

// Each row succeeds, so the status is 0 throughout and only the log tells the rows apart. An
// install that is not an update asks for the Desktop shortcut without checking for one, which is
// why "desktop?" appears in the update row alone.
TEST(SilentMode, DispatchesByTheSwitches) {
    const std::string plenara = std::string(kDefaultFolder);
    const DispatchCase cases[] = {
        {"silent install into the default folder with a Desktop shortcut",
         {"setup.exe", "--silencioso"},
         {"install " + plenara + " +desktop"}},
        {"--pasta as the last argument counts as absent",
         {"setup.exe", "--silencioso", "--pasta"},
         {"install " + plenara + " +desktop"}},
        {"a folder of another name gets Kavrel Plenara appended",
         {"setup.exe", "--silencioso", "--pasta", "D:\\Apps"},
         {"install D:\\Apps\\Kavrel Plenara +desktop"}},
        {"Kavrel Atelo in any case is used unchanged",
         {"setup.exe", "--silencioso", "--pasta", "D:\\kAVREL aTELO"},
         {"install D:\\kAVREL aTELO +desktop"}},
        {"only the first --pasta counts",
         {"setup.exe", "--pasta", "D:\\A", "--silencioso", "--pasta", "D:\\B"},
         {"install D:\\A\\Kavrel Plenara +desktop"}},
        {"a relative folder is made absolute",
         {"setup.exe", "--silencioso", "--pasta", "apps"},
         {"install C:\\cwd\\apps\\Kavrel Plenara +desktop"}},
        {"--pasta followed by --silencioso takes it as the folder text",
         {"setup.exe", "--pasta", "--silencioso"},
         {"install C:\\cwd\\--silencioso\\Kavrel Plenara +desktop"}},
        {"removal ignores the folder",
         {"setup.exe", "--silencioso", "--desinstalar", "--pasta", "D:\\Apps"},
         {"remove"}},
        {"removal wins over update and open",
         {"setup.exe", "--silencioso", "--desinstalar", "--atualizacao", "--abrir"},
         {"remove"}},
        {"--abrir without --atualizacao changes nothing",
         {"setup.exe", "--silencioso", "--abrir"},
         {"install " + plenara + " +desktop"}},
        {"an update keeps no Desktop shortcut when there is none, then opens",
         {"setup.exe", "--silencioso", "--atualizacao", "--abrir"},
         {"desktop?", "install " + plenara, "launch " + plenara}},
        {"switches are whole and case-sensitive",
         {"setup.exe", "--silencioso", "--Desinstalar", "--atualizacao=1", "-abrir", "--pasta=D:\\X"},
         {"install " + plenara + " +desktop"}},
        {"the program's own path is searched too",
         {"--silencioso"},
         {"install " + plenara + " +desktop"}},
        {"a result file is written after the step",
         {"setup.exe", "--silencioso", "--resultado", "r.txt"},
         {"install " + plenara + " +desktop", "result r.txt ok\n"}},
        {"--resultado as the last argument writes nothing",
         {"setup.exe", "--silencioso", "--resultado"},
         {"install " + plenara + " +desktop"}},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, so no log lines carry over from the row before.
        RecordingSteps steps;
        EXPECT_EQ(run_silent_mode(c.arguments, steps), 0) << c.name;
        EXPECT_EQ(steps.log, c.expected_log) << c.name;
    }
}

// The message reaches the result file under an "erro" line and standard error on its own, in that
// order, and the status becomes 1.
TEST(SilentMode, ReportsAFailureThroughResultFileStandardErrorAndStatus) {
    RecordingSteps steps;
    steps.install_results = {StepResult::failure("não foi possível criar D:\\x: Acesso negado. (os error 5)")};
    const int status = run_silent_mode({"setup.exe", "--silencioso", "--resultado", "out\\r.txt"}, steps);
    EXPECT_EQ(status, 1);
    const std::string message = "não foi possível criar D:\\x: Acesso negado. (os error 5)";
    EXPECT_EQ(steps.log, (std::vector<std::string>{"install " + std::string(kDefaultFolder) + " +desktop",
                                                   "result out\\r.txt erro\n" + message + "\n",
                                                   "stderr " + message + "\n"}));

    // A failed removal without --resultado still reports on standard error; only the last log
    // entry is compared.
    RecordingSteps removal;
    removal.removal_result = StepResult::failure("pasta do programa não encontrada");
    EXPECT_EQ(run_silent_mode({"x", "--silencioso", "--desinstalar"}, removal), 1);
    EXPECT_EQ(removal.log.back(), "stderr pasta do programa não encontrada\n");
}

// Retries are bounded: a file that stays in use ends as an ordinary failure, with the program not
// opened and the last message reported.
TEST(SilentMode, UpdateRetriesWhileAFileIsInUse) {
    RecordingSteps steps;
    steps.install_results = {StepResult::failure(kInUse)};  // every attempt
    EXPECT_EQ(run_silent_mode({"x", "--silencioso", "--atualizacao", "--abrir", "--resultado", "r"}, steps), 1);
    // One first attempt plus 120 retries. Each retry follows a pause of 500 ms, so the waiting
    // adds up to 60 seconds, and no pause follows the last attempt.
    EXPECT_EQ(steps.count("install "), 121u);
    EXPECT_EQ(steps.count("pause 500"), 120u);
    // The shortcut is looked up once before the first attempt, so a half-finished install cannot
    // change the answer between retries.
    EXPECT_EQ(steps.count("desktop?"), 1u);
    EXPECT_EQ(steps.count("launch "), 0u);
    EXPECT_EQ(steps.log.back(), "stderr " + std::string(kInUse) + "\n");
}

// A full disk will not clear by waiting, so a message without "em uso" ends the update after one
// attempt and no pause.
TEST(SilentMode, UpdateStopsAtAFailureThatIsNotInUse) {
    RecordingSteps steps;
    steps.install_results = {StepResult::failure("não foi possível gravar C:\\x\\a: disco cheio (os error 112)")};
    EXPECT_EQ(run_silent_mode({"x", "--silencioso", "--atualizacao"}, steps), 1);
    EXPECT_EQ(steps.count("install "), 1u);
    EXPECT_EQ(steps.count("pause"), 0u);
}

// Two failures and a success give three installs with two pauses between them. The program is
// opened before the result is written, and the earlier failures leave no trace in the result file
// or on standard error.
TEST(SilentMode, UpdateThatSucceedsOnARetryOpensOnceThenWritesTheResult) {
    RecordingSteps steps;
    // With a shortcut already there, each attempt must carry "+desktop", the counterpart of the
    // update row in the dispatch table.
    steps.desktop_exists = true;
    steps.install_results = {StepResult::failure(kInUse), StepResult::failure(kInUse), StepResult::success()};
    EXPECT_EQ(run_silent_mode({"x", "--silencioso", "--atualizacao", "--abrir", "--resultado", "r"}, steps), 0);
    const std::string install = "install " + std::string(kDefaultFolder) + " +desktop";
    EXPECT_EQ(steps.log, (std::vector<std::string>{"desktop?", install, "pause 500", install, "pause 500",
                                                   install, "launch " + std::string(kDefaultFolder),
                                                   "result r ok\n"}));
}

TEST(SilentMode, InUseWordsInTheFolderPathAreRetriedToo) {
    RecordingSteps steps;
    // "em uso" appears only because the folder does; the rule looks at the bytes alone.
    steps.install_results = {StepResult::failure("não foi possível gravar D:\\sistema em uso\\a: erro (os error 1)"),
                             StepResult::success()};
    // The first message matches through its path and is retried; the second attempt succeeds,
    // hence status 0 and two installs.
    EXPECT_EQ(run_silent_mode({"x", "--silencioso", "--atualizacao"}, steps), 0);
    EXPECT_EQ(steps.count("install "), 2u);
}

}  // namespace
}  // namespace kavrel
