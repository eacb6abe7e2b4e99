// The renderer: every text of the project page computed from the project database in
// the worker's own thread, then handed to the page in one synchronised call.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unharmed.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here; the length below would otherwise be computed from
    // npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "FAILED" with the report " disk full " gives "FAILED, disk full"; a blank report adds no comma.
std::string WithReport(const std::string& status, const std::string& report) {
    const std::string trimmed = Trimmed(report);
    return trimmed.empty() ? status : status + ", " + trimmed;
}

// NaN never equals itself, so a plain comparison would see a row without a ratio as changed at
// every step and keep its idle time at zero.
bool SameRatio(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A total of zero gives NaN, which ProgressText() shows as "---".
double Ratio(int32_t part, int32_t total) {
    return total == 0 ? std::nan("") : static_cast<double>(part) / static_cast<double>(total);
}

}  // namespace

TRenderer::TRenderer(TWorkerHost& host) : TWorker(host) {}

TRenderer::~TRenderer() { Finish(); }

TWorker* TRenderer::CreateFrom() { return Create<TRenderer>(Host(), this); }

void TRenderer::TakeOver(TWorker* predecessor) {
    // Idle times go on across the worker's restart.
    auto* renderer = dynamic_cast<TRenderer*>(predecessor);
    // A missing predecessor also ends here, because dynamic_cast of a null pointer gives null; the
    // first worker starts with empty rows.
    if (renderer == nullptr) return;
    for (int i = 0; i < 4; ++i) rows_[i] = renderer->rows_[i];
    // The series lines carry their own change times and the values that MergeSeriesStatus()
    // compares with. The other texts are built anew by the first step.
    rendered_.Series = renderer->rendered_.Series;
}

void TRenderer::DoInitialize() {
    SetInterval(RenderInterval);
    database_ = NewDatabaseClient();
}

void TRenderer::DoFinalize() { database_.reset(); }

std::string TRenderer::ProgressText(double ratio) {
    if (std::isnan(ratio)) return "---";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * ratio);
    std::string result = text;
    // Pads to the six characters of "100.0%": a ratio of 0.5 gives "50.0%" and then "050.0%".
    if (result.size() < 6) result.insert(0, 6 - result.size(), '0');
    return result;
}

// Hours are not wrapped into days: 3725 seconds give "1:02:05" and 90000 give "25:00:00". A
// negative span, possible when the clock is set back, counts as zero.
std::string TRenderer::IdleText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Measures from renderTime_ and not from a fresh Now(), so a row that changed in this step shows
// exactly 0:00:00.
std::string TRenderer::IdleSince(TWulDateTime time) const {
    return IdleText(std::chrono::duration_cast<std::chrono::seconds>(renderTime_ - time).count());
}

void TRenderer::DoStep() {
    RenderProjectSpec();
    RenderFrameStatistics();
    RenderSeriesStatuses();
    // The call blocks until the host's thread is done with rendered_, so the next step cannot
    // change the texts while they are being read.
    Synchronize([this] { Host().ShowRendered(rendered_); });
}

void TRenderer::RenderProjectSpec() {
    const TWulEntryProjectSpec spec = database_->SelectProjectSpec();
    std::string text = "ID " + std::to_string(spec.Id);
    if (!spec.Name.empty()) text += ", \"" + spec.Name + "\"";
    if (!spec.DownloadDirectory.empty()) text += "\nDownload directory \"" + spec.DownloadDirectory + "\"";
    text += "\n" + std::to_string(spec.RawSourceCount) + " raw sources";
    if (spec.TaskFileCount > 0) text += ", " + std::to_string(spec.TaskFileCount) + " task files";
    rendered_.ProjectSpecText = text;
    const char* status = spec.Status == lpsOpen ? "Open" : spec.Status == lpsClose ? "Close" : "Unknown";
    rendered_.ProjectStatusText = "STATUS " + Upper(status);
}

void TRenderer::RenderFrameStatistics() {
    renderTime_ = Now();
    const TWulFitsFileCounters c = database_->SelectFitsFileStatistic();
    // Whatever is not in status 0, 1 or 3 counts as registered: of 10 frames with 2, 1 and 1 in
    // those, 6 remain, a ratio of 0.6.
    const int32_t registered = c.All - c.Status[0] - c.Status[1] - c.Status[3];
    // Each row is failed, success, ratio and an empty change time. The first row has no ratio; the
    // last two count failures as progress too, since those frames are also done with.
    const TStatisticRow fresh[4] = {
        {c.Status[1], c.All - c.Status[1], std::nan(""), {}},
        {c.Status[3], registered, Ratio(registered, c.All), {}},
        {c.Status[6], c.Status[5], Ratio(c.Status[5] + c.Status[6], c.All), {}},
        {c.Download[2], c.Download[1], Ratio(c.Download[1] + c.Download[2] + c.Status[6], c.All), {}},
    };
    for (int i = 0; i < 4; ++i) {
        TStatisticRow& row = rows_[i];
        // The change time moves only when a figure differs. An empty one marks a row never
        // rendered, which must get a time even if all its figures are zero.
        if (row.Failed != fresh[i].Failed || row.Success != fresh[i].Success || !SameRatio(row.Ratio, fresh[i].Ratio) ||
            row.ChangeTime == TWulDateTime{}) {
            row = fresh[i];
            // Must follow the assignment above, which has just overwritten the time with an empty
            // one.
            row.ChangeTime = renderTime_;
        }
        rendered_.Frames[i][0] = std::to_string(row.Failed);
        rendered_.Frames[i][1] = std::to_string(row.Success);
        rendered_.Frames[i][2] = ProgressText(row.Ratio);
        rendered_.Frames[i][3] = IdleSince(row.ChangeTime);
    }
}

void TRenderer::RenderSeriesStatuses() {
    // Taken before the query, because MergeSeriesStatus() stamps new and changed lines with it.
    renderTime_ = Now();
    database_->SelectSeriesQuantities([this](const TWulEntrySeriesQuantity& row) { MergeSeriesStatus(row); });
    static const char* const statusNames[] = {"Queue", "Execute", "Success", "Failed"};
    // Runs over all lines, not just those the query returned, so the idle time of a series that
    // dropped out goes on counting.
    for (TSeriesStatus& s : rendered_.Series) {
        // The range check protects the array access from a status outside 0 to 3.
        const char* name = s.Status >= 0 && s.Status <= 3 ? statusNames[s.Status] : "Unknown";
        s.ProcessingStatusText = WithReport(Upper(name), s.Report);
        s.ProcessingCountsText = std::to_string(s.ExecuteCount) + " exec, " + std::to_string(s.FailedCount) +
                                 " fail, " + std::to_string(s.SuccessCount) + " succ";
        s.ProcessingIdleText = IdleSince(s.ProcessingChangeTime);
        // The line may hold download texts from an earlier step, so they are cleared and not
        // merely skipped.
        if (s.DownloadStatus == 0) {
            s.DownloadStatusText.clear();
            s.DownloadCountsText.clear();
            s.DownloadIdleText.clear();
            continue;
        }
        if (s.DownloadStatus == 1) {
            // At least 1, to avoid dividing by zero. With 3 executing, 1 succeeded and 2
            // downloaded, 0.9 * 2 / 4 gives "045.0%"; the factor keeps equal counts at 90% until
            // the status itself turns to success.
            const int32_t expected = std::max(1, s.ExecuteCount + s.SuccessCount);
            s.DownloadStatusText = "EXECUTE, " + ProgressText(0.9 * s.DownloadSuccessCount / expected);
        } else if (s.DownloadStatus == 2) {
            s.DownloadStatusText = "SUCCESS";
        } else if (s.DownloadStatus == 3) {
            s.DownloadStatusText = WithReport("FAILED", s.DownloadReport);
        }
        s.DownloadCountsText =
            std::to_string(s.DownloadFailedCount) + " fail, " + std::to_string(s.DownloadSuccessCount) + " succ";
        s.DownloadIdleText = IdleSince(s.DownloadChangeTime);
    }
}

void TRenderer::MergeSeriesStatus(const TWulEntrySeriesQuantity& row) {
    // Lines are matched by series id: a series that drops out of the query keeps its own
    // line and values, and no other series takes them over.
    TSeriesStatuses& list = rendered_.Series;
    auto it = list.begin();
    while (it != list.end() && it->Id < row.Id) ++it;
    if (it == list.end() || it->Id != row.Id) {
        TSeriesStatus status;
        // Assigns only the base part, the queried values; texts and change times belong to the
        // derived type.
        static_cast<TWulEntrySeriesQuantity&>(status) = row;
        status.ProcessingChangeTime = renderTime_;
        status.DownloadChangeTime = renderTime_;
        list.insert(it, status);
        return;
    }
    TSeriesStatus& s = *it;
    // Processing and download have separate idle times, so each group is compared by itself, and
    // before the last assignment replaces the old values.
    if (s.Status != row.Status || s.Report != row.Report || s.ExecuteCount != row.ExecuteCount ||
        s.SuccessCount != row.SuccessCount || s.FailedCount != row.FailedCount)
        s.ProcessingChangeTime = renderTime_;
    if (s.DownloadStatus != row.DownloadStatus || s.DownloadReport != row.DownloadReport ||
        s.DownloadSuccessCount != row.DownloadSuccessCount || s.DownloadFailedCount != row.DownloadFailedCount)
        s.DownloadChangeTime = renderTime_;
    static_cast<TWulEntrySeriesQuantity&>(s) = row;
}

}  // namespace wul
