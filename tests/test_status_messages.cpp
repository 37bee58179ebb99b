// The messages of the failures that leave something for the user to do:
// where the copy of a file's old bytes is (beside it, by the directory the
// destination was named in, or in the system's temporary directory), the
// temporary file that could not be removed, and a new picture whose name
// is not confirmed on the disk. The fault sweep brings these about in real
// runs; here their words are held to the names their statuses carry. And
// the name in the command that a silent refusal's line at a terminal
// suggests, quoted for each system's shell (test_e2e_terminal.cpp runs the
// line itself, on POSIX).
#include <gtest/gtest.h>

#include <string>

#include "cli/messages.h"
#include "core/status.h"
#include "platform/destination.h"
#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

Status carrying(StatusKind kind, const char* dist, const char* name, std::int64_t where) {
    Status s = fail(kind, dist);
    putShortName(s, name);
    s.value[2] = where;
    return s;
}

TEST(StatusMessages, AShortNameComesBackAsItWasPut) {
    for (const char* name : {".rastrel-Ab9xZ0", ".rastrel-", "", "x"}) {
        Status s = fail(StatusKind::kTemporaryLeft, "d.bmp");
        putShortName(s, name);
        char back[16];
        shortNameOf(s, back);
        EXPECT_EQ(std::string(back), name);
    }
}

TEST(StatusMessages, EachSaysWhereWhatIsLeftIs) {
    const std::string temporary = std::string(systemTemporaryDirectory()) + pathSeparators()[0];
    struct Case {
        Status status;
        std::string text;
    };
    const Case cases[] = {
        {carrying(StatusKind::kNotRestored, "pics/set/d.bmp", ".rastrel-Ab9xZ0", 1),
         "'pics/set/d.bmp' could not be put back as it was: its old bytes are in 'pics/set/.rastrel-Ab9xZ0'.\n"},
        {carrying(StatusKind::kNotRestored, "d.bmp", ".rastrel-Ab9xZ0", 1),
         "'d.bmp' could not be put back as it was: its old bytes are in '.rastrel-Ab9xZ0'.\n"},
        // A link: its name does not tell where the file it leads to is.
        {carrying(StatusKind::kNotRestored, "pics/d.bmp", ".rastrel-Ab9xZ0", 3),
         "'pics/d.bmp' could not be put back as it was: its old bytes are in '.rastrel-Ab9xZ0', beside the file it links "
         "to.\n"},
        {carrying(StatusKind::kNotRestored, "/dev/stdout", ".rastrel-Qq1234", 2),
         "'/dev/stdout' could not be put back as it was: its old bytes are in '" + temporary + ".rastrel-Qq1234'.\n"},
        {carrying(StatusKind::kNotRestored, "pics/d.bmp", "", 0),
         "'pics/d.bmp' could not be put back as it was, and no copy of its old bytes is left.\n"},
        {carrying(StatusKind::kTemporaryLeft, "pics/d.bmp", ".rastrel-Zz0000", 0),
         "'pics/d.bmp' write error; its temporary file '.rastrel-Zz0000' could not be removed.\n"},
        // A new file already linked at the destination's name is left there.
        {carrying(StatusKind::kTemporaryLeft, "pics/d.bmp", "", 0),
         "'pics/d.bmp' write error; its temporary file 'pics/d.bmp' could not be removed.\n"},
        {fail(StatusKind::kNotConfirmed, "d.bmp"),
         "'d.bmp' is the new picture, but the system could not confirm it is on the disk.\n"},
        {fail(StatusKind::kLocked, "d.bmp"), "'d.bmp' is being written by another run; try again once it is done.\n"},
        // The run ends by its signal: nothing to say.
        {fail(StatusKind::kInterrupted, "d.bmp"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusText(c.status), c.text);
    }
}

// The line a silent refusal adds at a terminal names the file in the
// command it suggests as the user's shell takes it back: in single quotes,
// a quote inside closed and reopened around a quoted one, or in double
// quotes for Windows' shells.
TEST(StatusMessages, TheTerminalLineQuotesTheNameForTheUsersShell) {
    RefusalNote note;
    note.status = fail(StatusKind::kHeaderNotBmp, "it's here.bmp", 0x2020202020202020, 0x2020202020202020);
    char text[512];
    formatRefusalNote(note, text, sizeof text);
    EXPECT_EQ(std::string(text),
              kPosixSystem ? "'it's here.bmp' is not a BMP file (it does not start with \"BM\"): rastrel --explain "
                             "'it'\\''s here.bmp' gives a way out.\n"
                           : "'it's here.bmp' is not a BMP file (it does not start with \"BM\"): rastrel --explain "
                             "\"it's here.bmp\" gives a way out.\n");
}

}  // namespace
