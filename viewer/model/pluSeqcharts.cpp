/*
 * Carries one search to the plug-in and its result back as text blocks. The constructor stores the
 * four inputs and starts the task, WriteInput turns them into name=value lines, and ReadOutput
 * keeps the items as raw text after checking only their field count. GetItems splits and converts
 * one item when it is asked for, so a position out of range shows up there and not in ReadOutput.
 */
#include "pluSeqcharts.h"

#include <cmath>

#include "vastrel/text/Text.h"

namespace pluseqcharts {

namespace {

std::vector<std::string> SplitTabs(const std::string& text) { return vastrelUtils::split("\t", text, true); }

constexpr std::size_t kItemFields = 17;

}  // namespace

TTask::TTask(double ra, double de, double radiusArcmin, double limit)
    : uravikshell::TTask("seqcharts"), ra_(ra), de_(de), radius_(radiusArcmin), limit_(limit) {
    // Last, since WriteInput reads the members set above.
    Start();
}

std::string TTask::WriteInput() {
    using uravikshell::BlockNumberText;
    return "Ra=" + BlockNumberText(ra_) + "\nDe=" + BlockNumberText(de_) + "\nRadius=" + BlockNumberText(radius_) +
           "\nLimit=" + BlockNumberText(limit_) + "\n";
}

void TTask::ReadOutput(const std::string& block) {
    items_.clear();
    ItemCount = 0;
    bool coded = false;
    int32_t code = 0;
    for (const auto& [name, value] : uravikshell::ParseBlock(block)) {
        if (name == "Code") {
            code = static_cast<int32_t>(uravikshell::BlockNumber(value));
            coded = true;
        } else if (name == "Item") {
            if (SplitTabs(value).size() != kItemFields) throw EPluginError("an item without 17 fields");
            items_.push_back(value);
        }
    }
    // A missing code means a broken block and throws, while a code other than 0 is a regular
    // answer that ends up in Status with no items.
    if (!coded) throw EPluginError("an output block without its code");
    // The plug-in's own failure is the task's status.
    if (code != 0) {
        items_.clear();
        Status = code;
        return;
    }
    ItemCount = static_cast<int32_t>(items_.size());
}

void TTask::GetItems(int32_t index, TItem& item) const {
    if (index < 0 || index >= static_cast<int32_t>(items_.size()))
        throw EPluginError("Item index out of range (" + std::to_string(index) + ")");
    const std::vector<std::string> f = SplitTabs(items_[static_cast<std::size_t>(index)]);
    using uravikshell::BlockNumber;
    TItem out;
    out.Sequence = f[0];
    out.AUID = f[1];
    out.Ra = BlockNumber(f[2]);
    out.De = BlockNumber(f[3]);
    // Written as a negated range so that NaN fails too.
    if (!(out.Ra >= 0 && out.Ra <= 360)) throw EPluginError("Invalid Ra = " + f[2] + " of item " + std::to_string(index));
    if (!(out.De >= -90 && out.De <= 90)) throw EPluginError("Invalid De = " + f[3] + " of item " + std::to_string(index));
    out.Label = f[4];
    double* bands[] = {&out.U, &out.B, &out.V, &out.BV, &out.Rc, &out.Ic, &out.J, &out.H, &out.K, &out.P, &out.Z};
    for (std::size_t i = 0; i < 11; ++i) *bands[i] = BlockNumber(f[5 + i]);
    out.Comments = f[16];
    // Assigned last, so a throw leaves the caller's item as it was.
    item = out;
}

}  // namespace pluseqcharts
