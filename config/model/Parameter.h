#pragma once
// In-memory model of one user configuration: a tree of typed parameters built from the
// configuration schema. Values are kept as text and checked on demand; the tree has no
// toolkit types and does no input or output of its own.
#include <cstdint>
#include <string>
#include <vector>

class ParameterComplex;

class Parameter {
public:
    enum GlobalType : int32_t { Simple = 0, List = 1, ListTLEs = 2, Complex = 3 };

    struct VisualParams {
        std::string name_en;
        std::string dimension;
        std::string documentation;
        std::string source;
        std::vector<std::string> services;
        int32_t importance = 2;
        bool isvisible = true;
    };

    Parameter(ParameterComplex* parent, const std::string& key, const VisualParams& visualParams,
              GlobalType globalType);
    virtual ~Parameter() = default;
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    ParameterComplex* getParantPtr() const { return parent; }
    std::string getParameterKey() const { return key; }
    uint32_t getLevel() const { return level; }
    GlobalType getGlobalType() const { return globalType; }
    VisualParams getVisualParams() const { return visualParams; }
    bool isVisible(const std::string& service) const;

protected:
    ParameterComplex* parent;
    std::string key;
    uint32_t level;
    VisualParams visualParams;
    GlobalType globalType;

private:
    void _initLevel();
    void _addThisToParent();
    bool _checkService(const std::string& service) const;
};

class ParameterSimple : public Parameter {
public:
    enum SimpleType : int32_t {
        Integer = 0,
        Decimal = 1,
        Boolean = 2,
        String = 3,
        Dirpath = 4,
        Filepath = 5,
        Email = 6,
        Password = 7,
        HeaderKeys = 8,
        FilterKeys = 9,
        TLE = 10,
    };
    enum FasetsType : int32_t { None = 0, Bounds = 1, Enumeration = 2 };

    struct Fasets {
        FasetsType type = None;
        double minInclusive = -9999999.9;
        double maxInclusive = 9999999.9;
        std::vector<std::string> enumeration;
    };

    ParameterSimple(ParameterComplex* parent, const std::string& key, const VisualParams& visualParams,
                    SimpleType simpleType, const Fasets& fasets);

    SimpleType getSimpleType() const { return simpleType; }
    Fasets getFasets() const { return fasets; }
    std::string getValue() const { return value; }
    bool setValue(const std::string& value);
    // Back to the empty value of a new node, whatever the facets allow.
    void clearValue() { value.clear(); }

    static bool checkValue(const std::string& value, const Fasets& fasets, SimpleType type);
    static int32_t value2int(const std::string& text);
    static double value2double(const std::string& text);
    static bool value2bool(const std::string& text);

protected:
    SimpleType simpleType;
    Fasets fasets;
    std::string value;
};

class ParameterList : public ParameterSimple {
public:
    ParameterList(ParameterComplex* parent, const std::string& key, const std::string& listKey,
                  const VisualParams& visualParams, SimpleType simpleType, const Fasets& fasets);

    std::string getListKey() const { return listKey; }
    std::vector<std::string> getValues() const { return values; }
    bool setValues(const std::vector<std::string>& values);
    bool addValue(const std::string& value);
    bool removeValue(uint32_t index);
    // No items and no value, as after construction; the count bounds are not asked.
    void clearValues();

    static bool checkValues(const std::vector<std::string>& values, const Fasets& fasets, SimpleType type);

protected:
    std::string listKey;
    std::vector<std::string> values;
};

class ParameterListTLEs : public ParameterSimple {
public:
    struct TLE {
        std::string line0;
        std::string line1;
        std::string line2;
    };

    ParameterListTLEs(ParameterComplex* parent, const std::string& key, const std::string& listKey,
                      const VisualParams& visualParams);

    std::string getListKey() const { return listKey; }
    std::vector<TLE> getTLEs() const { return tles; }
    void setTLEs(const std::vector<TLE>& tles);
    void setTLE(const TLE& tle);

protected:
    std::string listKey;
    std::vector<TLE> tles;
};

class ParameterComplex : public Parameter {
public:
    ParameterComplex(ParameterComplex* parent, const std::string& key, const VisualParams& visualParams);
    // Owns its children: destroys them in list order.
    ~ParameterComplex() override;

    std::vector<Parameter*> getChildrenPtrs() const { return children; }
    bool addChildPtr(Parameter* child);
    bool isVisible_rec(std::string service) const;
    // Empties every value, list and TLE list below this node, as the schema reader
    // leaves them, so that a load starts from a tree that holds nothing of an earlier one.
    void clearValues_rec();

protected:
    std::vector<Parameter*> children;
};
