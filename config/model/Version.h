/*
 * Declares a value type that holds one version in two forms, set together by init and handed out
 * as copies by the getters. The constructors with an argument delegate to init, and the free
 * operators work on the copied ranks through the public static comparison functions, so they need
 * no access to private members.
 */
#pragma once
// A dotted version number ("0.9.240601") kept as text and as numeric ranks. Versions
// compare rank by rank as unsigned numbers; missing trailing ranks count as 0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Version {
public:
    Version();
    explicit Version(const std::vector<uint32_t>& ranks);
    explicit Version(const std::string& text);

    void init(const std::vector<uint32_t>& ranks);
    void init(const std::string& text);

    std::string getString() const { return text; }
    std::vector<uint32_t> getRanks() const { return ranks; }

    using RankComparator = std::function<bool(uint32_t, uint32_t)>;
    // The comparator's answer for two equal numbers becomes the answer for two equal versions.
    static bool _compareDifferentLength(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right,
                                        const RankComparator& compare);
    static bool _compareSameLength(const std::vector<uint32_t>& left, const std::vector<uint32_t>& right,
                                   const RankComparator& compare);

private:
    void _setup();
    void _string2ranks();
    void _ranks2string();

    // After construction this is the dotted spelling of ranks, not necessarily the text passed in.
    std::string text;
    std::vector<uint32_t> ranks;
};

bool operator==(const Version& a, const Version& b);
bool operator!=(const Version& a, const Version& b);
bool operator>(const Version& a, const Version& b);
bool operator<(const Version& a, const Version& b);
bool operator>=(const Version& a, const Version& b);
bool operator<=(const Version& a, const Version& b);
