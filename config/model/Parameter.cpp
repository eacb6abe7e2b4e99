/*
 * Holds a tree of configuration parameters whose values are kept as text and checked before they
 * are stored. Constructing a node with a parent sets its depth and registers it there, and the
 * parent then deletes it, so building the tree needs no separate attach step. Setters return false
 * on a refused value and leave the old one in place. Conversions from text to numbers saturate and
 * ignore the process locale, and the range checks rely on them. Complex nodes carry visibility
 * queries and clearing down to their descendants.
 */
#include "Parameter.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Values are written with a dot whatever locale the process runs in.
locale_t ClassicLocale() {
    // Created on the first call and then shared by later ones; it is kept for the life of the
    // process, so callers must not free it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Narrowing that saturates instead of wrapping, so a huge text or bound never turns
// into a small number that passes a range check.
int32_t Saturate(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncation toward zero; out-of-range and NaN bounds saturate (a plain cast would be
// undefined there).
int32_t TruncBound(double d) {
    // NaN fails both comparisons below and would reach the cast, so it is caught first and becomes
    // 0.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

}  // namespace

// ---------------------------------------------------------------- Parameter

Parameter::Parameter(ParameterComplex* parent_, const std::string& key_, const VisualParams& visualParams_,
                     GlobalType globalType_)
    : parent(parent_), key(key_), level(0), visualParams(visualParams_), globalType(globalType_) {
    // The level must be set before registering, because addChildPtr refuses a child that is not
    // deeper than its parent. A root gets 0, a section under it 1, and a parameter in that section
    // 2.
    _initLevel();
    _addThisToParent();
}

void Parameter::_initLevel() { level = parent ? parent->getLevel() + 1 : 0; }

void Parameter::_addThisToParent() {
    if (parent) parent->addChildPtr(this);
}

bool Parameter::_checkService(const std::string& service) const {
    // An empty service list means no restriction, so the parameter shows for every service.
    if (visualParams.services.empty()) return true;
    for (const auto& s : visualParams.services)
        if (s == service) return true;
    return false;
}

bool Parameter::isVisible(const std::string& service) const {
    if (!visualParams.isvisible) return false;
    return _checkService(service);
}

// ---------------------------------------------------------------- ParameterSimple

ParameterSimple::ParameterSimple(ParameterComplex* parent_, const std::string& key_,
                                 const VisualParams& visualParams_, SimpleType simpleType_,
                                 const Fasets& fasets_)
    : Parameter(parent_, key_, visualParams_, Simple), simpleType(simpleType_), fasets(fasets_) {}

bool ParameterSimple::setValue(const std::string& v) {
    if (!checkValue(v, fasets, simpleType)) return false;
    value = v;
    return true;
}

int32_t ParameterSimple::value2int(const std::string& text) {
    // strtoll clamps to the long long range on overflow, and Saturate then narrows that:
    // "99999999999" becomes INT32_MAX. Text with no leading number yields 0.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return Saturate(v);
}

double ParameterSimple::value2double(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, ClassicLocale());
}

bool ParameterSimple::value2bool(const std::string& text) {
    // Besides "true", a nonzero integer counts as true: "1" is true, while "false" and "0" both
    // read as 0 and are false.
    if (text.empty()) return false;
    if (text == "true") return true;
    return value2int(text) != 0;
}

bool ParameterSimple::checkValue(const std::string& v, const Fasets& f, SimpleType type) {
    // An enumeration decides alone: the range is not consulted, and an empty text passes only if
    // it is listed.
    if (!f.enumeration.empty()) {
        for (const auto& e : f.enumeration)
            if (e == v) return true;
        return false;
    }
    // Without an enumeration, empty text stands for an unset value and passes whatever the bounds
    // are.
    if (v.empty()) return true;
    if (type == Integer) {
        int32_t n = value2int(v);
        return n <= TruncBound(f.maxInclusive) && n >= TruncBound(f.minInclusive);
    }
    if (type == Decimal) {
        double x = value2double(v);
        if (std::isnan(x)) return false;
        return f.minInclusive <= x && x <= f.maxInclusive;
    }
    return true;
}

// ---------------------------------------------------------------- ParameterList

ParameterList::ParameterList(ParameterComplex* parent_, const std::string& key_, const std::string& listKey_,
                             const VisualParams& visualParams_, SimpleType simpleType_, const Fasets& fasets_)
    : ParameterSimple(parent_, key_, visualParams_, simpleType_, fasets_), listKey(listKey_) {
    // The base constructor has tagged the node Simple; the tag is replaced because clearValues_rec
    // picks its branch by it.
    globalType = List;
}

bool ParameterList::checkValues(const std::vector<std::string>& vs, const Fasets& f, SimpleType type) {
    for (const auto& v : vs)
        if (!checkValue(v, f, type)) return false;
    return true;
}

bool ParameterList::setValues(const std::vector<std::string>& vs) {
    if (vs.empty()) {
        // For a list, the bounds limit the number of entries. With a minimum of 1 an empty list is
        // refused, and with a maximum of 3 a fourth entry is.
        if (TruncBound(fasets.minInclusive) > 0) return false;
        value.clear();
        values.clear();
        return true;
    }
    if (static_cast<long long>(vs.size()) > TruncBound(fasets.maxInclusive)) return false;
    // Every entry is checked before anything is assigned, so one bad entry leaves the whole
    // previous list intact.
    if (!checkValues(vs, fasets, simpleType)) return false;
    // The inherited single value mirrors the first entry.
    value = vs.front();
    values = vs;
    return true;
}

bool ParameterList::addValue(const std::string& v) {
    if (!checkValue(v, fasets, simpleType)) return false;
    values.push_back(v);
    return true;
}

bool ParameterList::removeValue(uint32_t index) {
    if (index >= values.size()) return false;
    values.erase(values.begin() + index);
    return true;
}

// Unlike setValues with an empty vector, this empties the list even when the minimum count is
// above 0.
void ParameterList::clearValues() {
    value.clear();
    values.clear();
}

// ---------------------------------------------------------------- ParameterListTLEs

ParameterListTLEs::ParameterListTLEs(ParameterComplex* parent_, const std::string& key_,
                                     const std::string& listKey_, const VisualParams& visualParams_)
    : ParameterSimple(parent_, key_, visualParams_, ParameterSimple::TLE, Fasets{}), listKey(listKey_) {
    globalType = ListTLEs;
}

void ParameterListTLEs::setTLEs(const std::vector<TLE>& t) { tles = t; }

// Appends one entry, whereas setTLEs replaces the whole set.
void ParameterListTLEs::setTLE(const TLE& t) { tles.push_back(t); }

// ---------------------------------------------------------------- ParameterComplex

ParameterComplex::ParameterComplex(ParameterComplex* parent_, const std::string& key_,
                                   const VisualParams& visualParams_)
    : Parameter(parent_, key_, visualParams_, Complex) {}

ParameterComplex::~ParameterComplex() {
    // The node owns its children, so anything given a parent must be allocated with new.
    for (Parameter* c : children) delete c;
    children.clear();
}

bool ParameterComplex::addChildPtr(Parameter* child) {
    if (!child) return false;
    // A node's own level and those of its ancestors fail this test, which keeps cycles out of the
    // tree; the recursive methods would not end on one.
    if (child->getLevel() <= level) return false;
    for (Parameter* c : children)
        if (c == child) return false;
    children.push_back(child);
    return true;
}

// A section shows only if it is visible itself and at least one parameter below it is, at whatever
// depth; an empty section, or one holding only hidden parameters, stays hidden.
bool ParameterComplex::isVisible_rec(std::string service) const {
    if (!isVisible(service)) return false;
    for (const Parameter* c : children) {
        if (!c) continue;
        bool vis;
        if (c->getGlobalType() == Complex) {
            const auto* section = dynamic_cast<const ParameterComplex*>(c);
            vis = section && section->isVisible_rec(service);
        } else {
            vis = c->isVisible(service);
        }
        if (vis) return true;
    }
    return false;
}

void ParameterComplex::clearValues_rec() {
    for (Parameter* c : children) {
        if (!c) continue;
        // The tag chooses the branch because the list classes also derive from ParameterSimple: a
        // cast to that type alone would match them and leave their entries uncleared. Nodes stay
        // in the tree; just their values go.
        switch (c->getGlobalType()) {
            case Simple:
                if (auto* p = dynamic_cast<ParameterSimple*>(c)) p->clearValue();
                break;
            case List:
                if (auto* p = dynamic_cast<ParameterList*>(c)) p->clearValues();
                break;
            case ListTLEs:
                if (auto* p = dynamic_cast<ParameterListTLEs*>(c)) p->setTLEs({});
                break;
            case Complex:
                if (auto* p = dynamic_cast<ParameterComplex*>(c)) p->clearValues_rec();
                break;
        }
    }
}
