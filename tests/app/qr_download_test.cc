/*
 * Tests the QR export path end to end. SelectQrJobs turns rows of a harvested result table, held
 * as GBK text, into download jobs, and QrFileName derives a file name for each job. QrIndexText
 * writes the tab-separated index, and QrDownloader fetches each job's picture into a folder,
 * decodes it and writes the index file. RunDownload starts a downloader, waits, and returns the
 * last progress report, which must be the finished one. The downloader tests run against the demo
 * site or a TestServer, then check the counts, the folder's files and the index contents.
 */
#include "app/qr_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"
#include "support/fixtures.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace zv::app {
namespace {

using harvest::ResultColumn;
using text::Gbk;

// Fills only the id, name, source and QR image cells of the new row, each converted with Gbk; the
// row index the callback receives is ignored.
void AddRow(harvest::ResultTable& table, const std::string& id, const std::string& name,
            const std::string& source, const std::string& qr) {
  table.AppendRow([&](int, harvest::Row& cells) {
    cells[static_cast<int>(ResultColumn::Id)] = Gbk(id);
    cells[static_cast<int>(ResultColumn::Name)] = Gbk(name);
    cells[static_cast<int>(ResultColumn::Source)] = Gbk(source);
    cells[static_cast<int>(ResultColumn::QrImage)] = Gbk(qr);
  });
}

TEST(SelectQrJobs, OptionsPickTheirRows) {
  harvest::ResultTable table;
  AddRow(table, "1", "a", "微信群", "http://img2.x/1.gif");
  AddRow(table, "2", "b", "个人微信号", "https://img2.x/2.gif");
  AddRow(table, "3", "c", "公众号", "http://img2.x/3.gif");
  AddRow(table, "4", "d", "微信群", "文章已经删除");
  AddRow(table, "5", "e", "微信群", "file:///etc/passwd");
  AddRow(table, "6", "f", "个人微信号", "");
  // Rows 4 to 6 hold a note, a file URL and nothing in the QR cell, and none is picked. All keeps
  // the three http and https rows, Groups only row 1 of source 微信群, and Personal only row 2 of
  // source 个人微信号.
  const std::pair<QrSelection, std::vector<std::string>> cases[] = {
      {QrSelection::All, {"1", "2", "3"}},
      {QrSelection::Groups, {"1"}},
      {QrSelection::Personal, {"2"}},
  };
  for (const auto& [selection, ids] : cases) {
    std::vector<std::string> got;
    for (const QrJob& job : SelectQrJobs(table, selection)) got.push_back(job.id);
    EXPECT_EQ(got, ids) << static_cast<int>(selection);
  }
}

TEST(QrFileName, HostileNamesStayInsideTheFolder) {
  struct Case {
    std::string id, name, url, contentType, expected;
  };
  // Expected names start with the id and an underscore and have slashes, backslashes, tabs and
  // line breaks replaced. The extension comes from the URL, lowercased and without the query;
  // failing that, from the content type (image/png gives .png); failing both, .img.
  const Case cases[] = {
      {"1", "美食群", "http://h/q/1.gif", "image/gif", "1_美食群.gif"},
      {"2", "a/b\\c", "http://h/q/2", "image/png; charset=x", "2_a_b_c.png"},
      {"3", "../../etc/passwd", "http://h/q/3.jpeg?x=1", "", "3___.__etc_passwd.jpeg"},
      {"4", "tab\there\nnl", "http://h/q/4", "text/html", "4_tab_here_nl.img"},
      {"../5", "x", "http://h/q/5.GIF", "", "__5_x.gif"},
  };
  // Each job is built from id, name, URL and an empty source.
  for (const Case& c : cases)
    EXPECT_EQ(QrFileName({Gbk(c.id), Gbk(c.name), c.url, {}}, c.contentType), c.expected) << c.name;
}

TEST(QrFileName, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  // 200 copies of a three-byte UTF-8 character make a 600-byte name, which must come out no longer
  // than kMaxFileNameBytes.
  for (int i = 0; i < 200; ++i) name += "群";
  const std::string file = QrFileName({"7", Gbk(name), "http://h/7.gif", {}}, "image/gif");
  EXPECT_LE(file.size(), kMaxFileNameBytes);
  EXPECT_TRUE(file.ends_with(".gif"));
  // The test takes a round trip through GBK that gives back the same bytes as proof that the cut
  // split no character.
  EXPECT_EQ(text::GbkToUtf8(text::Utf8ToGbk(file)), file);  // still valid UTF-8
}

TEST(SelectQrJobs, CarriesTheSource) {
  harvest::ResultTable table;
  AddRow(table, "1", "a", "微信群", "http://img2.x/1.gif");
  const std::vector<QrJob> jobs = SelectQrJobs(table, QrSelection::All);
  ASSERT_EQ(jobs.size(), 1u);
  // The source stays in the table's GBK bytes.
  EXPECT_EQ(jobs[0].source, Gbk("微信群"));
}

// Repeats point at the first job with the same text; jobs without a text
// never repeat; fields that hold tabs or line breaks stay one field.
TEST(QrIndexText, OneLinePerJobWithRepeatsMarked) {
  // Names and sources are GBK here while the expected index is UTF-8, so QrIndexText converts
  // them.
  const std::vector<QrJob> jobs = {
      {"1", Gbk("美食群"), "u", Gbk("微信群")},
      {"2", Gbk("a\tb"), "u", Gbk("公众号")},
      {"3", "c", "u", "s"},
      {"4", "d", "u", "s"},
      {"5", "e", "u", "s"},
      {"6", "f", "u", "s"},
      {"7", "g", "u", "s"},
  };
  // Each outcome gives the saved file name, the decoded text and the failure, and matches the job
  // at the same position.
  const std::vector<QrOutcome> outcomes = {
      {"1_美食群.gif", "https://x/a", ""},
      {"2_a_b.png", "line\nbreak\\", ""},
      {"3_c.gif", "", ""},   // saved, no code
      {"", "", "HTTP 404"},  // not saved
      {"5_e.jpg", "https://x/a", ""},
      {"6_f.gif", "", ""},
      {"7_g.gif", "line\nbreak\\", ""},
  };
  // Tabs, line breaks and backslashes inside a field are written as \t, \n and \\. Job 5 repeats
  // job 1's link and job 7 repeats job 2's text. Jobs 3 and 6, both without text, mark no repeat,
  // and job 4, which was not saved, has empty file and text columns.
  EXPECT_EQ(QrIndexText(jobs, outcomes),
            "ID\t群/公众号名称\t来自\t文件名\t二维码内容\t重复于\n"
            "1\t美食群\t微信群\t1_美食群.gif\thttps://x/a\t\n"
            "2\ta\\tb\t公众号\t2_a_b.png\tline\\nbreak\\\\\t\n"
            "3\tc\ts\t3_c.gif\t\t\n"
            "4\td\ts\t\t\t\n"
            "5\te\ts\t5_e.jpg\thttps://x/a\t1\n"
            "6\tf\ts\t6_f.gif\t\t\n"
            "7\tg\ts\t7_g.gif\tline\\nbreak\\\\\t2\n");
  // With no jobs, the index is the header line alone.
  EXPECT_EQ(QrIndexText({}, {}), "ID\t群/公众号名称\t来自\t文件名\t二维码内容\t重复于\n");
}

// Reads the file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists only the folder's direct entries by name; the set makes the comparison ignore the order
// the directory gives.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

QrProgress RunDownload(std::vector<QrJob> jobs, const std::string& folder) {
  QrProgress last;
  // Fails the test if any report follows one marked finished, and keeps each report, so the last
  // one is left for the caller.
  QrDownloader downloader(std::move(jobs), folder, [&](const QrProgress& p) {
    EXPECT_FALSE(last.finished) << "a report after the last";
    last = p;
  });
  downloader.Start();
  // The test relies on last holding the final report once Wait returns.
  downloader.Wait();
  return last;
}

// Demo codes in each picture format, one group listed twice, a refused
// download and a page that is no picture (and so not saved): the counts, the
// files and the index agree with what the site served.
TEST(QrDownloader, SavesDecodesAndIndexesTheDemoCodes) {
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  // Picture URLs use the img2.localhost host name on the demo site's port.
  const std::string base = "http://img2.localhost:" + std::to_string(site.Port());
  const std::string qr = base + "/qr/";
  // Job 3 points at port 1, where the connection is refused, and job 5 at a detail page, which is
  // HTML and so is not saved; the other three are pictures.
  std::vector<QrJob> jobs = {
      {"1", Gbk("美食/群"), qr + "100000001.gif", Gbk("微信群")},
      {"2", Gbk(".."), qr + "100000002.png", Gbk("公众号")},
      {"3", Gbk("gone"), "http://127.0.0.1:1/nothing.gif", Gbk("微信群")},  // refused
      {"4", Gbk("again"), qr + "100000000.jpg", Gbk("微信群")},  // the group of 100000001
      {"5", Gbk("page"), base + demo::DetailPath(100000004), Gbk("微信群")},
  };
  // The export/qr part does not exist yet, so the downloader must create the folders.
  const std::string folder = testing::MakeTempFolder() + "/export/qr";  // made on the way
  const QrProgress last = RunDownload(jobs, folder);
  EXPECT_TRUE(last.finished);
  // Three saved and decoded (jobs 1, 2 and 4) and two failed (jobs 3 and 5) make up all five jobs.
  EXPECT_EQ(last.succeeded, 3);
  EXPECT_EQ(last.failed, 2);
  EXPECT_EQ(last.decoded, 3);
  EXPECT_EQ(last.indexError, "");
  EXPECT_TRUE(last.lastLink.starts_with("https://join.example.invalid/g/")) << last.lastLink;
  // The slash in a name and a name of two dots become underscores, and nothing but the three
  // pictures and the index is written.
  EXPECT_EQ(FilesIn(folder),
            (std::set<std::string>{"1_美食_群.gif", "2__.png", "4_again.jpg", kQrIndexFileName}));

  // The index keeps each name as given, slash included; only the file name column changes. Job 4's
  // link must equal job 1's, since it is marked as repeating 1.
  const std::vector<std::vector<std::string>> expected = {
      {"ID", "群/公众号名称", "来自", "文件名", "二维码内容", "重复于"},
      {"1", "美食/群", "微信群", "1_美食_群.gif", demo::QrLinkOf(100000001), ""},
      {"2", "..", "公众号", "2__.png", demo::QrLinkOf(100000002), ""},
      {"3", "gone", "微信群", "", "", ""},
      {"4", "again", "微信群", "4_again.jpg", demo::QrLinkOf(100000000), "1"},
      {"5", "page", "微信群", "", "", ""},
  };
  EXPECT_EQ(testing::SplitTsv(ReadWhole(folder + "/" + kQrIndexFileName)), expected);
}

// The index is replaced whole: an earlier one goes, and one that cannot be
// replaced stays as it was while the images are still saved.
TEST(QrDownloader, IndexReplacesTheEarlierOneOrSaysWhyNot) {
  demo::DemoSite site;
  ASSERT_TRUE(site.Start());
  const std::vector<QrJob> jobs = {
      {"1", "a", "http://img2.localhost:" + std::to_string(site.Port()) + "/qr/100000003.gif",
       "s"}};
  const std::string folder = testing::MakeTempFolder();
  // A stale index already in the folder must be replaced, leaving one header and one row.
  std::ofstream(folder + "/" + kQrIndexFileName) << "stale\n";
  EXPECT_EQ(RunDownload(jobs, folder).indexError, "");
  EXPECT_EQ(testing::SplitTsv(ReadWhole(folder + "/" + kQrIndexFileName)).size(), 2u);

  const std::string blocked = testing::MakeTempFolder();
  // A directory at the index's path cannot be replaced: the error is reported and the picture is
  // still saved.
  std::filesystem::create_directory(blocked + "/" + kQrIndexFileName);
  const QrProgress last = RunDownload(jobs, blocked);
  EXPECT_EQ(last.indexError, "cannot replace the earlier file: Is a directory");
  EXPECT_EQ(last.succeeded, 1);
  EXPECT_EQ(FilesIn(blocked), (std::set<std::string>{"1_a.gif", kQrIndexFileName}));
}

// A download that brings no whole picture saves nothing, says why, and leaves
// the good file an earlier download saved under the same name as it was.
TEST(QrDownloader, KeepsAnEarlierGoodFileWhenANewDownloadFails) {
  using testing::RawReply;
  using testing::Reply;
  // A 46-byte body that starts with a GIF signature: 6 signature bytes and 40 filler bytes.
  const std::string gif = "GIF89a" + std::string(40, 'g');
  const std::string errorPage = "<html><body>error</body></html>";
  const std::string gifHead = "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: ";
  struct Case {
    const char* what;
    std::function<void(testing::TestServer&)> serve;
    std::string failure;
  };
  // Builds a serve step that swaps the answer for /1.gif to the given reply.
  const auto answer = [](Reply reply) {
    return [reply](testing::TestServer& server) { server.Answer("/1.gif", reply); };
  };
  const Case cases[] = {
      {"404 page", answer({404, {{"Content-Type", "image/gif"}}, errorPage, {}}), "HTTP 404"},
      {"500 page", answer({500, {{"Content-Type", "image/gif"}}, errorPage, {}}), "HTTP 500"},
      {"page as a picture", answer({200, {{"Content-Type", "image/gif"}}, errorPage, {}}),
       "not an image"},
      {"nothing", answer({200, {{"Content-Type", "image/gif"}}, "", {}}), "not an image"},
      {"half a picture",
       [&](testing::TestServer& server) {
         // The headers promise 46 bytes, but only the first 10 are sent before the connection
         // closes.
         server.Answer("/1.gif", RawReply{{{gifHead + "46\r\n\r\n" + gif.substr(0, 10), {}}},
                                          RawReply::End::Close});
       },
       "cut short after 10 of 46 bytes"},
  };
  for (const Case& c : cases) {
    testing::TestServer server;
    // Each case first downloads the good picture, so 1_a.gif exists before the failing download.
    server.Answer("/1.gif", Reply{200, {{"Content-Type", "image/gif"}}, gif, {}});
    const std::vector<QrJob> jobs = {{"1", "a", server.Url("/1.gif"), "s"}};
    const std::string folder = testing::MakeTempFolder();
    ASSERT_EQ(RunDownload(jobs, folder).succeeded, 1) << c.what;

    // Replaces the answer for the same path with the case's bad reply.
    c.serve(server);
    // No progress callback is given; the outcome is read directly.
    QrDownloader downloader(jobs, folder, nullptr);
    downloader.Start();
    downloader.Wait();
    const std::vector<QrOutcome> outcomes = downloader.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].failure, c.failure) << c.what;
    EXPECT_EQ(outcomes[0].fileName, "") << c.what;
    // The earlier file must be unchanged byte for byte, and the failed attempt must leave no extra
    // file in the folder.
    EXPECT_EQ(ReadWhole(folder + "/1_a.gif"), gif) << c.what;
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"1_a.gif", kQrIndexFileName})) << c.what;
  }
}

// Cancel before Start still gives a finished report with nothing saved and the index error set to
// cancelled; the folder stays empty, without even an index.
TEST(QrDownloader, CancelBeforeStartWritesNothing) {
  const std::string folder = testing::MakeTempFolder();
  QrProgress last;
  QrDownloader downloader({{"1", "a", "http://127.0.0.1:1/a.gif", "s"}}, folder,
                          [&](const QrProgress& p) { last = p; });
  downloader.Cancel();
  downloader.Start();
  downloader.Wait();
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(last.succeeded, 0);
  EXPECT_EQ(last.indexError, "cancelled");
  EXPECT_TRUE(FilesIn(folder).empty());
}

}  // namespace
}  // namespace zv::app
