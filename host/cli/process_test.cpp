// sphost as a process, on a site in a folder: the effects and messages of its commands, also when it is
// killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "host/testing/fake_site.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace host::testing;
using namespace testing_support;
namespace fs = std::filesystem;

class Sphost : public ::testing::Test {
protected:
    Sphost() {
        fs::create_directories(site);
        EXPECT_EQ(Run({"place", "add", kSiteUrl}).status, 0);
    }

    // `environment` has lines such as "NAME=value".
    ProcessOptions Options(std::vector<std::string> arguments,
                           const std::vector<std::string>& environment = {}) const {
        arguments.insert(arguments.begin(), {SPHOST_PROGRAM, "--profile", (folder / "profile").string(),
                                             "--plugin", FAKE_PLUGIN, "--check-leaks"});
        ProcessOptions options{
            std::move(arguments), {{"FAKE_SITE", site.string()}}, {}, folder / "out", folder / "err"};
        for (const std::string& variable : environment) {
            const std::size_t at = variable.find('=');
            options.environment[variable.substr(0, at)] = variable.substr(at + 1);
        }
        return options;
    }
    ProcessResult Run(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) const {
        return RunToEnd(Options(arguments, environment));
    }
    static bool AppearsIn(const fs::path& file, const std::string& text) {
        return Comes([&] { return ReadText(file).find(text) != std::string::npos; });
    }
    // Lets it run until the file appears, then kills it.
    void KillWhen(const ProcessOptions& options, const fs::path& sign) const {
        Process process(options);
        EXPECT_TRUE(Comes([&] { return fs::exists(sign); }));
        process.Signal(SIGKILL);
        process.Wait();
    }
    static std::string At(const std::string& path) { return std::string(kSiteUrl) + "/" + path; }

    TempFolder folder;
    const fs::path site = folder / "site";
};

TEST_F(Sphost, CopiesDocumentsOutAndIn) {
    const std::string content = SomeBytes(1500000);
    WriteText(site / "a b.bin", content);
    EXPECT_TRUE(Run({"get", At("a%20b.bin"), "-"}).out == content);
    EXPECT_EQ(Run({"get", At("a b.bin"), (folder / "copy").string()}).status, 0);
    EXPECT_TRUE(ReadText(folder / "copy") == content);
    for (const std::string& text : {content, std::string("short"), std::string()}) {
        WriteText(folder / "copy", text);
        EXPECT_EQ(Run({"put", (folder / "copy").string(), At("new%23.bin")}).status, 0);
        EXPECT_TRUE(ReadText(site / "new#.bin") == text);
    }
}

TEST_F(Sphost, AFailedGetLeavesNoFileAndTheOldOneStays) {
    WriteText(site / "a", SomeBytes(500000));
    WriteText(folder / "copy", "old");
    const ProcessResult result =
        Run({"get", At("a"), (folder / "copy").string()}, {"FAKE_END_DOWNLOAD_AT=1000"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the document ended after 1000 of 500000 bytes"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadText(folder / "copy"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 5) << "nothing beside it";
}

TEST_F(Sphost, GetWritesItsTargetAndNothingElse) {
    const std::string content = SomeBytes(300000);
    WriteText(site / "a", content);
    WriteText(folder / "copy.part", "precious");
    WriteText(folder / "target", "old");
    fs::permissions(folder / "target", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("target", folder / "link");
    fs::create_symlink("later", folder / "dangling");
    fs::create_symlink("circle", folder / "circle");
    for (const char* name : {"copy", "link", "dangling"}) {
        EXPECT_EQ(Run({"get", At("a"), (folder / name).string()}).status, 0) << name;
        EXPECT_TRUE(ReadText(folder / name) == content) << name;
    }
    EXPECT_EQ(ReadText(folder / "copy.part"), "precious");
    EXPECT_EQ(fs::read_symlink(folder / "link"), "target");
    EXPECT_EQ(fs::status(folder / "target").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(ReadText(folder / "later") == content);
    EXPECT_EQ(Run({"get", At("a"), (folder / "circle").string()}).status, 1);

    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    Process reader(Options({"get", At("a"), (folder / "fifo").string()}));
    EXPECT_TRUE(ReadText(folder / "fifo") == content);
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
}

TEST_F(Sphost, EditSendsChangedDocumentsOnly) {
    WriteText(site / "a.txt", "old");
    EXPECT_NE(Run({"edit", At("a.txt"), "--", "true"}).out.find("not changed"), std::string::npos);
    EXPECT_EQ(Run({"edit", At("a.txt"), "--", "sh", "-c", "printf x > \"$1\"", "sh", "{}"}).status, 0);
    EXPECT_EQ(ReadText(site / "a.txt"), "x");
    EXPECT_EQ(Run({"edit", At("a.txt"), "--", "truncate", "-s", "0"}).status, 0);
    EXPECT_EQ(ReadText(site / "a.txt"), "");
    const ProcessResult failed = Run({"edit", At("a.txt"), "--", "sh", "-c", "printf kept > $0; exit 3"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("status 3; nothing was sent"), std::string::npos) << failed.err;
    EXPECT_EQ(ReadText(site / "a.txt"), "");
    EXPECT_EQ(Run({"edit", At("a.txt"), "--", "no-such-program"}).status, 1);
    EXPECT_EQ(Run({"recover", "--send"}).status, 0);
    EXPECT_EQ(ReadText(site / "a.txt"), "kept");
}

TEST_F(Sphost, AKillDuringAnEditOrAnUploadLosesNothing) {
    WriteText(site / "a", "old");
    WriteText(site / "b", "old");
    const std::string content = SomeBytes(2000000);
    WriteText(folder / "new", content);
    const std::string saved = (folder / "saved").string();
    KillWhen(Options({"edit", At("a"), "--", "sh", "-c", "printf edited > $0; touch " + saved + "; sleep 1"}),
             saved);
    KillWhen(Options({"put", (folder / "new").string(), At("b")}, {"FAKE_STOP_UPLOAD_AT=500000"}),
             site / "stopped");
    EXPECT_EQ(ReadText(site / "b"), "old");
    EXPECT_NE(Run({"recover"}).out.find("editing"), std::string::npos) << "its program still runs";
    EXPECT_TRUE(Comes([&] { return Run({"recover"}).out.find("editing") == std::string::npos; }));
    const std::string listed = Run({"recover", "--json"}).out;
    for (const char* part : {"site/a\"", "site/b\"", "\"unsent\"", "\"size\": 2000000", "\"same\""}) {
        EXPECT_NE(listed.find(part), std::string::npos) << part << " in " << listed;
    }
    EXPECT_EQ(Run({"get", At("a"), "-"}).status, 1) << "unsent changes are pointed out";
    EXPECT_EQ(Run({"recover", "--send"}).status, 0);
    EXPECT_EQ(ReadText(site / "a"), "edited");
    EXPECT_EQ(ReadText(site / "b"), content);
    EXPECT_NE(Run({"recover"}).out.find("nothing waits"), std::string::npos);
}

TEST_F(Sphost, AProgramThatOutlivesSphostKeepsItsDocument) {
    WriteText(site / "a", "old");
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = "printf first > \"$1\"; touch " + (folder / "saved").string() + "; read x < " +
                               fifo.string() + "; printf last > \"$1\"; touch " + (folder / "end").string();
    KillWhen(Options({"edit", At("a"), "--", "sh", "-c", script, "sh"}), folder / "saved");
    WriteText(site / "a", "theirs");
    EXPECT_NE(Run({"recover"}).out.find("editing"), std::string::npos);
    EXPECT_EQ(Run({"recover", "--drop", At("a")}).status, 1);
    WriteText(fifo, "go");
    EXPECT_TRUE(Comes([&] { return fs::exists(folder / "end"); }));
    EXPECT_TRUE(Comes([&] { return Run({"recover"}).out.find("unsent") != std::string::npos; }));
    EXPECT_EQ(Run({"get", At("a"), "-"}).status, 1) << "nothing replaces what the program saved";
    EXPECT_EQ(Run({"recover", "--send", "--yes"}).status, 0);
    EXPECT_EQ(ReadText(site / "a"), "last");
}

TEST_F(Sphost, AClosedTerminalKeepsTheEdit) {
    WriteText(site / "a", "old");
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Process editing(
        Options({"edit", At("a"), "--", "sh", "-c", "read x < $0; printf new > $1", fifo.string()}));
    const int pipe_end = open(fifo.c_str(), O_WRONLY);
    editing.Signal(SIGHUP);
    EXPECT_TRUE(AppearsIn(folder / "err", "sphost: stopping when sh ends"));
    close(pipe_end);
    EXPECT_EQ(editing.Wait(), 3) << ReadText(folder / "err");
    EXPECT_EQ(ReadText(site / "a"), "old");
    EXPECT_NE(Run({"recover"}).out.find("unsent"), std::string::npos);
}

TEST_F(Sphost, AnEditorThatReturnsAtOnceIsWaitedFor) {
    WriteText(site / "a", "old");
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string opener = "(exec 3>&-; read x < " + fifo.string() + "; printf late > \"$1\"; touch " +
                               (folder / "end").string() + ") & exit 0";
    const std::vector<std::string> edit{"edit", At("a"), "--", "sh", "-c", opener, "sh"};
    const ProcessResult left = Run(edit);
    EXPECT_NE(left.out.find("not changed"), std::string::npos);
    EXPECT_NE(left.err.find("--wait"), std::string::npos) << left.err;
    WriteText(fifo, "go");
    EXPECT_TRUE(Comes([&] { return fs::exists(folder / "end"); }));
    WriteText(site / "a", "theirs");
    EXPECT_EQ(Run({"get", At("a"), "-"}).status, 1) << "what it saved later waits";
    EXPECT_EQ(Run({"recover", "--send", "--yes"}).status, 0);
    EXPECT_EQ(ReadText(site / "a"), "late");

    EXPECT_EQ(Run({"edit", At("a"), "--wait", "--", "sh", "-c", "printf x > \"$1\"", "sh"}).status, 3)
        << "nobody says that it is done";
    EXPECT_EQ(ReadText(site / "a"), "late");
    EXPECT_EQ(Run({"recover", "--send"}).status, 0);
    EXPECT_EQ(Run({"edit", At("a"), "--wait", "--yes", "--", "sh", "-c", "printf y > \"$1\"", "sh"}).status,
              0);
    EXPECT_EQ(ReadText(site / "a"), "y");
}

TEST_F(Sphost, WhatWaitsCanBeReadSavedElsewhereAndSuperseded) {
    WriteText(site / "a", "old");
    EXPECT_EQ(Run({"edit", At("a"), "--", "sh", "-c", "printf mine > $0; exit 1"}).status, 1);
    EXPECT_EQ(Run({"get", At("a"), "--server", "-"}).out, "old");
    EXPECT_EQ(Run({"recover", "--save", "-", At("a")}).out, "mine");
    EXPECT_NE(Run({"recover"}).out.find("unsent"), std::string::npos) << "both left it alone";
    WriteText(folder / "new", SomeBytes(600000));
    EXPECT_EQ(Run({"put", (folder / "new").string(), At("a")}, {"FAKE_FAIL_UPLOAD_AT=1"}).status, 1);
    EXPECT_TRUE(Run({"recover", "--save", "-", At("a")}).out == SomeBytes(600000))
        << "the newer one waits now";
    WriteText(folder / "new", "newest");
    EXPECT_EQ(Run({"put", (folder / "new").string(), At("a")}).status, 0);
    EXPECT_EQ(ReadText(site / "a"), "newest");
    EXPECT_NE(Run({"recover"}).out.find("nothing waits"), std::string::npos);
}

TEST_F(Sphost, RecoverDropsOnlyWhatIsNamed) {
    for (const char* name : {"a", "b", "open"}) WriteText(site / name, "old");
    for (const char* name : {"a", "b"})
        EXPECT_EQ(Run({"edit", At(name), "--", "sh", "-c", "printf mine > $0; exit 1"}).status, 1);
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProcessOptions options =
        Options({"edit", At("open"), "--", "sh", "-c", "printf new > $1; read x < $0; true", fifo.string()});
    options.out = options.err = folder / "other";
    Process editing(options);
    const int pipe_end = open(fifo.c_str(), O_WRONLY);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"recover", "--drop"}, {"recover", "--drop", "--yes"}}) {
        const ProcessResult refused = Run(arguments);
        EXPECT_EQ(refused.status, 3);
        EXPECT_NE(refused.err.find("--all"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(Run({"recover", "--drop", At("a")}).status, 0);
    EXPECT_EQ(Run({"recover", "--drop", "--all"}).status, 1) << "one is open";
    const std::string left = Run({"recover"}).out;
    EXPECT_EQ(std::count(left.begin(), left.end(), '\n'), 1) << left;
    close(pipe_end);
    EXPECT_EQ(editing.Wait(), 0) << ReadText(folder / "other");
    EXPECT_EQ(ReadText(site / "open"), "new");
}

TEST_F(Sphost, AFailedPutLeavesNothingEmptyOnTheServer) {
    EXPECT_EQ(Run({"put", "/", At("new")}).status, 1);
    EXPECT_EQ(Run({"put", "/proc/self/mem", At("new")}).status, 1) << "can be opened, not read";
    EXPECT_FALSE(fs::exists(site / "new"));
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int number : {SIGTERM, SIGKILL}) {
        // Its second block never comes.
        Process putting(Options({"put", fifo.string(), At("new")}));
        const int pipe_end = open(fifo.c_str(), O_WRONLY);
        const std::string block((1 << 20) + 1, 'b');
        EXPECT_EQ(write(pipe_end, block.data(), block.size()), static_cast<ssize_t>(block.size()));
        EXPECT_TRUE(Comes([&] { return fs::exists(site / "new"); }));
        putting.Signal(number);
        putting.Wait();
        close(pipe_end);
        EXPECT_EQ(fs::exists(site / "new"), number == SIGKILL);
    }
    EXPECT_NE(Run({"recover"}).out.find("incomplete"), std::string::npos);
    EXPECT_EQ(Run({"recover", "--drop", At("new")}).status, 0);
    EXPECT_FALSE(fs::exists(site / "new"));

    ProcessOptions from_input = Options({"put", "-", At("new")});
    from_input.input = SomeBytes(1500000);
    EXPECT_EQ(RunToEnd(from_input).status, 0);
    EXPECT_TRUE(ReadText(site / "new") == SomeBytes(1500000));
    EXPECT_NE(Run({"recover"}).out.find("nothing waits"), std::string::npos);
}

TEST_F(Sphost, AnUploadWhoseAnswerWasLostIsRecognisedByItsContent) {
    WriteText(site / "a", "old");
    EXPECT_EQ(Run({"edit", At("a"), "--", "sh", "-c", "printf mine > $0; exit 1"}).status, 1);
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    WriteText(site / "a", "mine");
    fs::last_write_time(site / "a", later);
    EXPECT_NE(Run({"recover"}).out.find("of the same size, which may be this one"), std::string::npos);
    const ProcessResult sent = Run({"recover", "--send"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find("on the server already"), std::string::npos) << sent.out;
    EXPECT_EQ(fs::last_write_time(site / "a"), later) << "nothing was sent again";
    EXPECT_NE(Run({"recover"}).out.find("nothing waits"), std::string::npos);
}

TEST_F(Sphost, WhatWouldGoIsAskedFor) {
    WriteText(site / "dir/a", "one");
    WriteText(site / "dir/sub/b", "two");
    const ProcessResult refused = Run({"rm", At("dir")});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("1 file and 1 folder"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(site / "dir/a"));
    const fs::path target = folder / "copy";
    WriteText(site / "a", "old");
    WriteText(target, "mine");
    fs::last_write_time(target, fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::string keep = "sphost.replaceFile.question=keep";
    EXPECT_EQ(Run({"get", At("a"), target.string(), "--answer", keep}).status, 3);
    EXPECT_EQ(Run({"get", At("a"), target.string(), "--no-clobber"}).status, 1);
    EXPECT_EQ(ReadText(target), "mine");
    EXPECT_EQ(Run({"get", At("a"), target.string(), "--force", "--answer", keep}).status, 0);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Run({"get", At("a"), target.string(), "--answer", keep}).status, 0) << "the same bytes";
    EXPECT_EQ(Run({"rm", At("dir"), "--yes"}).status, 0);
    EXPECT_FALSE(fs::exists(site / "dir"));
}

TEST_F(Sphost, WhatIsToldOfASuccessIsShown) {
    WriteText(site / "a", "old");
    WriteText(folder / "new", "new");
    const std::string sentence = "somebody else has saved it since";
    const std::string put = (folder / "new").string();
    ASSERT_EQ(Run({"edit", At("a"), "--", "sh", "-c", "printf kept > $0; exit 1"}).status, 1);
    for (const auto& command : {std::vector<std::string>{"recover", "--send"},
                                {"put", put, At("a")},
                                {"edit", At("a"), "--", "sh", "-c", "printf x > $0"}}) {
        const ProcessResult told = Run(command, {"FAKE_SENTENCE=" + sentence});
        EXPECT_EQ(told.status, 0) << command[0];
        const std::size_t at = told.err.find("warning: " + command[0]);
        EXPECT_NE(at, std::string::npos) << told.err;
        EXPECT_NE(told.err.find(": " + sentence), std::string::npos) << told.err;
        EXPECT_EQ(std::count(told.err.begin(), told.err.end(), '\n'), 1) << told.err;
    }
    EXPECT_EQ(Run({"put", put, At("a")}).err, "");
}

TEST_F(Sphost, AProgramInheritsTheLockAndNothingElse) {
    WriteText(site / "a", "old");
    const fs::path list = folder / "list";
    ProcessOptions options = Options(
        {"edit", At("a"), "--", "sh", "-c", "readlink /proc/$$/fd/* > " + list.string() + "; true", "sh"});
    // A shell leaves it open, as a library does that knows no better.
    options.arguments.insert(options.arguments.begin(),
                             {"sh", "-c", "exec 9</etc/hostname; exec \"$@\"", "sh"});
    const ProcessResult result = RunToEnd(options);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string open = ReadText(list);
    EXPECT_EQ(open.find("/etc/hostname"), std::string::npos) << open;
    EXPECT_NE(open.find("/.lock"), std::string::npos) << open;
    EXPECT_EQ(open.find("journal"), std::string::npos) << open;
}

TEST_F(Sphost, TheCacheIsToldLimitedAndCleared) {
    WriteText(site / "sent.pdf", SomeBytes(1000));
    WriteText(site / "mine", "old");
    const auto copy = [&] { ASSERT_EQ(Run({"get", At("sent.pdf"), "-"}).status, 0); };
    const auto has_copies = [&] {
        const std::string told = Run({"cache"}).out;
        return std::pair(told.find("sent.pdf  kept, 1000 bytes") != std::string::npos,
                         told.find("mine  unsent") != std::string::npos);
    };
    const std::pair both(true, true);
    const std::pair unsent_only(false, true);
    copy();
    ASSERT_EQ(Run({"edit", At("mine"), "--", "sh", "-c", "printf new > $0; exit 1"}).status, 1);
    EXPECT_EQ(has_copies(), both);
    const std::string cleared = Run({"cache", "--clear"}).out;
    EXPECT_NE(cleared.find("mine stays: changes of it were not sent"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("dropped 1 local copy, 1000 bytes"), std::string::npos) << cleared;
    EXPECT_EQ(has_copies(), unsent_only);
    // The limits hold from the end of the run that sets them.
    for (const auto& limit : {std::vector<std::string>{"--max-size", "999"}, {"--max-age", "0"}}) {
        EXPECT_EQ(Run({"cache", "--max-size", "1K", "--max-age", "30"}).status, 0);
        copy();
        EXPECT_EQ(has_copies(), both);
        EXPECT_EQ(Run({"cache", limit[0], limit[1]}).status, 0);
        EXPECT_EQ(has_copies(), unsent_only) << limit[0];
    }
    for (const char* size : {"", "M", "-1", "1.5G", "99999999999G"})
        EXPECT_EQ(Run({"cache", "--max-size", size}).status, 2) << size;
    EXPECT_EQ(Run({"recover", "--send"}).status, 0);
    EXPECT_EQ(ReadText(site / "mine"), "new");
}

TEST_F(Sphost, APlaceThatGoesTakesItsLocalCopiesAlong) {
    WriteText(site / "sent", "secret content");
    WriteText(site / "mine", "old");
    const auto copies = [&] {
        int found = 0;
        for (const auto& file : fs::recursive_directory_iterator(folder / "profile/cache"))
            found += file.is_regular_file() && ReadText(file.path()) == "secret content";
        return found;
    };
    for (const auto& command : {std::vector<std::string>{"signout"}, {"place", "remove", "--yes"}}) {
        ASSERT_EQ(Run({"get", At("sent"), "-"}).status, 0);
        ASSERT_EQ(copies(), 1);
        if (command[0] == "signout") {
            EXPECT_EQ(Run({"edit", At("mine"), "--", "sh", "-c", "printf new > $0; exit 1"}).status, 1);
        }
        std::vector<std::string> words = command;
        words.emplace_back(kSiteUrl);
        const ProcessResult result = Run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("mine stays: changes of it were not sent"), std::string::npos)
            << result.out;
        EXPECT_EQ(copies(), 0) << command[0];
    }
    EXPECT_NE(Run({"recover"}).out.find("mine"), std::string::npos);
}

TEST_F(Sphost, AFileNameIsNeverPartOfAShellCommand) {
    const std::string name = "$(touch gone).txt";
    WriteText(site / name, "old");
    const ProcessResult refused = Run({"edit", At("$(touch gone).txt"), "--", "sh", "-c", "printf x > '{}'"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("\"$1\""), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"edit", At(name), "--", "sh", "-c", "printf x > \"$1\"", "sh", "{}"}).status, 0);
    EXPECT_EQ(ReadText(site / name), "x");
    EXPECT_EQ(Run({"edit", At(name), "--", "dd", "of={}", "if=/dev/null"}).status, 0);
    EXPECT_EQ(ReadText(site / name), "");
}

TEST_F(Sphost, RecoverNeverReplacesANewerVersionWithoutAnAnswer) {
    WriteText(site / "a", "old");
    EXPECT_EQ(Run({"edit", At("a"), "--", "sh", "-c", "printf mine > $0"}, {"FAKE_FAIL_UPLOAD_AT=0"}).status,
              0);
    EXPECT_EQ(Run({"edit", At("a"), "--", "sh", "-c", "printf more > $0; exit 1"}).status, 1);
    WriteText(site / "a", "theirs");
    fs::last_write_time(site / "a", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_NE(Run({"recover"}).out.find("newer version, which is another"), std::string::npos);
    const ProcessResult refused = Run({"recover", "--send"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("newer version"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadText(site / "a"), "theirs");
    EXPECT_EQ(
        Run({"recover", "--send", "--answer", "sp.msg.outdatedFileOnWrite.question=btn.cancelSaving"}).status,
        1);
    EXPECT_EQ(
        Run({"recover", "--send", "--answer", "msg.outdatedFileOnWrite.question=sp.btn.overwrite"}).status,
        0);
    EXPECT_EQ(ReadText(site / "a"), "more");
}

TEST_F(Sphost, StructureCommandsCheckTheServersResult) {
    WriteText(site / "a", "one");
    WriteText(site / "b", "two");
    EXPECT_EQ(Run({"mkdir", At("dir")}).status, 0);
    EXPECT_EQ(Run({"mkdir", At("dir")}).status, 1);
    EXPECT_EQ(Run({"cp", At("a"), At("dir")}).status, 0) << "into the folder";
    EXPECT_EQ(ReadText(site / "dir/a"), "one");
    EXPECT_EQ(Run({"mv", At("a"), At("b")}).status, 1) << "something is there";
    EXPECT_EQ(Run({"mv", At("a"), At("missing/a")}).status, 1) << "refused without a word";
    EXPECT_EQ(ReadText(site / "b"), "two");
    EXPECT_EQ(Run({"mv", At("a"), At("b"), "--yes"}).status, 0);
    EXPECT_EQ(ReadText(site / "b"), "one");
    EXPECT_EQ(Run({"rename", At("dir"), At("DIR")}).status, 0);
    EXPECT_EQ(Run({"rm", At("DIR"), "--yes"}).status, 0);
    EXPECT_EQ(Run({"rm", At("DIR")}).status, 1) << "it is gone";
}

TEST_F(Sphost, BadInputGetsOneLineAndItsStatus) {
    const std::vector<std::pair<std::vector<std::string>, int>> rows{
        {{"ls", "ftp://fake.test/x"}, 1},
        {{"ls", "http://other.test/x"}, 1},
        {{"place", "add", kSiteUrl}, 1},
        {{"get", At("missing")}, 1},
        {{"put", "/nowhere/file", At("x")}, 1},
        {{"put", "/", At("x")}, 1},
        {{"checkin", At("x"), "--type", "huge"}, 2},
        {{"ls", kSiteUrl, "--log-level", "9"}, 2},
        {{"frobnicate"}, 2},
        {{"ls", kSiteUrl, "--plugin", "/nowhere.tkp"}, 1},
        {{"ls", kSiteUrl, "--profile", "/proc/nowhere"}, 1},
        {{"ls", kSiteUrl, "--profile", ""}, 2},
        {{"ls", "http://alice:secret@other.test/x"}, 1},
    };
    for (const auto& [arguments, status] : rows) {
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.status, status) << arguments[0] << " " << arguments.back() << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("sphost: ")) << result.err;
        EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(" (0x") != std::string::npos, status == 1) << result.err;
    }
}

TEST_F(Sphost, AnInterruptCancelsATransfer) {
    WriteText(folder / "new", SomeBytes(2000000));
    WriteText(site / "slow", SomeBytes(10));
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    Process editing(
        Options({"edit", At("slow"), "--", "sh", "-c", "trap '' INT; cat " + (folder / "fifo").string()}));
    const int fifo = open((folder / "fifo").c_str(), O_WRONLY);
    editing.Signal(SIGTERM);
    EXPECT_TRUE(AppearsIn(folder / "err", "sphost: stopping when sh ends"));
    close(fifo);
    EXPECT_EQ(editing.Wait(), 3) << ReadText(folder / "err");
}

}  // namespace
