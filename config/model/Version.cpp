/*
 * Converts a version between dotted text and 32-bit ranks, and compares two versions by their
 * ranks. Both init overloads finish in _ranks2string, so the stored text is spelled from the ranks
 * whichever form came in, and empty input of either kind falls back to _setup. The six operators
 * differ only in the comparator they hand to _compareDifferentLength, which evens out the lengths
 * before _compareSameLength decides at the first rank that differs.
 */
#include "Version.h"

#include <cstdlib>

Version::Version() { _setup(); }

Version::Version(const std::vector<uint32_t>& r) { init(r); }

Version::Version(const std::string& t) { init(t); }

void Version::_setup() {
    text = "0";
    ranks = {0};
}

void Version::init(const std::vector<uint32_t>& r) {
    ranks = r;
    _ranks2string();
}

void Version::init(const std::string& t) {
    text = t;
    _string2ranks();
    // Spells the text anew from what was read, so "01.x.3" is kept as "1.0.3" and the text and the
    // ranks cannot disagree.
    _ranks2string();
}

void Version::_string2ranks() {
    ranks.clear();
    if (text.empty()) {
        _setup();
        return;
    }
    // Every piece counts, also an empty one around a dot; a piece that is not a number
    // reads as 0 and a negative one wraps round to a large rank, as strtol narrowed to
    // 32 unsigned bits gives.
    std::string::size_type begin = 0;
    while (true) {
        const std::string::size_type dot = text.find('.', begin);
        const std::string piece = text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        ranks.push_back(static_cast<uint32_t>(std::strtol(piece.c_str(), nullptr, 10)));
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
}

void Version::_ranks2string() {
    text.clear();
    if (ranks.empty()) {
        // _setup writes both members, so after init with no ranks the version is "0" with the
        // single rank 0, not an empty list.
        _setup();
        return;
    }
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        if (i) text += '.';
        text += std::to_string(ranks[i]);
    }
}

bool Version::_compareSameLength(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right,
                                 const RankComparator& compare) {
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
        if (left[i] != right[i]) return compare(left[i], right[i]);
    // All ranks equal: the relation of two equal values.
    const uint32_t last = left.empty() ? 0 : left.back();
    return compare(last, last);
}

bool Version::_compareDifferentLength(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right,
                                      const RankComparator& compare) {
    if (left.size() == right.size()) return _compareSameLength(left, right, compare);
    if (left.size() < right.size()) {
        std::vector<uint32_t> padded = left;
        // Zeros at the end make 1.2 equal to 1.2.0 and less than 1.2.1, where the padded 0 meets
        // the 1.
        padded.resize(right.size(), 0);
        return _compareSameLength(padded, right, compare);
    }
    std::vector<uint32_t> padded = right;
    padded.resize(left.size(), 0);
    return _compareSameLength(left, padded, compare);
}

// Equal does not mean the same text: "1" and "1.0" compare equal, yet getString returns them as
// they are.
bool operator==(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::equal_to<uint32_t>());
}
bool operator!=(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::not_equal_to<uint32_t>());
}
bool operator>(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::greater<uint32_t>());
}
bool operator<(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::less<uint32_t>());
}
bool operator>=(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::greater_equal<uint32_t>());
}
bool operator<=(const Version& a, const Version& b) {
    return Version::_compareDifferentLength(a.getRanks(), b.getRanks(), std::less_equal<uint32_t>());
}
