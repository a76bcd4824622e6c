// full_disk_test.cpp - every data generator and converter on a full disk: it
// fails with one line naming the file and the reason, and the folder it
// wrote into holds what it held before, byte for byte, with no partial or
// temporary file left. Needs root (a small tmpfs in a mount namespace of the
// test's own); skipped elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testkit.h"
#include "tool_runs.h"

namespace {

TEST(FullDisk, WritersFailCleanlyAndKeepWhatWasThere) {
  if (!tool_runs::can_mount_tmpfs()) GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
  std::string dir = testkit::temp_dir("full-disk-inputs");
  const std::string cube =
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "f 5 6 7 8\nf 2 1 4 3\nf 1 5 8 4\nf 6 2 3 7\nf 8 7 3 4\nf 1 2 6 5\n";
  testkit::write_file(dir + "/cube.obj", std::vector<uint8_t>(cube.begin(), cube.end()));
  auto flat = testkit::run_program(testkit::bin("flatblob"), dir,
                                   {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "2"}, {"VGAFX_CAPTURE", dir}});
  ASSERT_EQ(flat.status, 0) << flat.err;
  const std::string picture = dir + "/frame-000002.png";

  struct Case {
    std::string what, command;  // $OUT is the folder written into
  };
  const std::vector<Case> cases = {
      {"datagen-lumaric", testkit::bin("datagen-lumaric") + " $OUT"},
      {"datagen-volblob", testkit::bin("datagen-volblob") + " $OUT"},
      {"datagen-twirlix", testkit::bin("datagen-twirlix") + " $OUT"},
      {"datagen-phongbump", testkit::bin("datagen-phongbump") + " $OUT"},
      {"datagen-lightbump", testkit::bin("datagen-lightbump") + " $OUT"},
      {"convert-mesh", testkit::bin("convert-mesh") + " " + dir + "/cube.obj $OUT"},
      {"convert-image", testkit::bin("convert-image") + " " + picture + " --to indexed32 $OUT/texture.raw"},
      // A new folder is made beside its place and left out when it cannot be completed.
      {"convert-mesh --into", testkit::bin("convert-mesh") + " " + dir + "/cube.obj --into $DISK/fresh"},
      {"convert-image --into",
       testkit::bin("convert-image") + " " + picture + " --to rgb256 texture.raw --into $DISK/fresh"},
  };
  for (const Case& c : cases) {
    // A folder with a good mesh and palette of the user's in it, then the
    // disk filled up, then the writer.
    std::string script =
        "OUT=$DISK/out; mkdir $OUT || exit 98\n"
        "for f in mask.vtx mask.nrm mask.txr mask.fct texture.pal texture.raw; do echo \"good $f\" > $OUT/$f; done\n"
        "dd if=/dev/zero of=$DISK/filler bs=4k 2>/dev/null\n" +
        c.command +
        " >/dev/null; status=$?\n"
        "ls -A $OUT | tr '\\n' ' '; echo\n"
        "ls -A $DISK | tr '\\n' ' '; echo\n"
        "for f in $OUT/*; do grep -qx \"good ${f##*/}\" $f || echo \"changed ${f##*/}\"; done\n"
        "exit $status\n";
    auto r = tool_runs::on_full_disk(dir, 256, script);
    ASSERT_NE(r.status, 99) << "mounting failed: " << r.err;
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "mask.fct mask.nrm mask.txr mask.vtx texture.pal texture.raw \nfiller out \n") << c.what;
  }
}

}  // namespace
