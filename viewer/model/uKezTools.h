#pragma once
// Outside programs of the viewer: the path of a program from the shared profile
// ("/root/modulesPaths/<key>" beside the program), the runs of the measurement program
// and the pack tool, which block until the program ends, and the task and result files
// they exchange in a fresh work folder of the run folder. Programs are started with an
// argument list, never through a shell, so arguments reach them unchanged. A program
// reports through the result file named in its task, never through its exit status.
// The Java settings tool, which keeps the GUI alive while it runs, is in uKezToolsGui.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Failures the viewer's runs of outside programs detect themselves.
class EKezExceptionTools : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system could not start a program (not executable, not a program at all).
class EKezProcessStart : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The full path of an outside program: the profile's value of the key (the default name
// when it is empty or cannot be read), its first "%exe%" removed, prefixed with the
// program folder, also when it begins with "/".
std::string GetModulePath(const std::string& key, const std::string& defaultName);

// Runs the measurement program with the task file and the mode ("peak", "marks",
// "tracks") in the program's own folder and returns when it has ended.
void RunMezlar(const std::string& taskFile, const std::string& mode);
// Runs the pack tool with the task file and returns when it has ended.
void RunZembra(const std::string& taskFile);

// Runs a program in a folder and waits for its end. EKezExceptionTools ("File not found",
// a line feed and the path) when there is no file at the path: nothing is started then.
void RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);
// "File not found", a line feed and the path, when there is no file at the path.
void CheckProgramFile(const std::string& path);

// Starts a program in a folder without waiting for it; false when it could not start.
bool StartProgram(const std::string& path, const std::string& folder, const std::vector<std::string>& arguments);

// Called by the survey manager for each series added to the survey: nothing to do.
void OnSeriesAdded(const std::string& seriesFolder);

// ---- work folders ----

// Runs body in a fresh work folder of the run folder (the profile's NewTempDir with the
// prefix; the folder name ends with "/"), then deletes the folder with everything in it,
// also when body raised, whose error then passes on. EKezExceptionTools "Can not create
// directory", a line feed and the folder, when the folder cannot be made.
void RunInWorkFolder(const std::string& prefix, const std::function<void(const std::string& folder)>& body);

// ---- XML of the task and result files ----

// A file that is not well-formed XML.
class EXMLReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be written.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct _xmlDoc;
struct _xmlNode;

// An XML document, freed with the object.
class TKezXmlDocument {
public:
    // A new document without a root.
    TKezXmlDocument();
    ~TKezXmlDocument();
    TKezXmlDocument(const TKezXmlDocument&) = delete;
    TKezXmlDocument& operator=(const TKezXmlDocument&) = delete;

    // Reads a file; EXMLReadError when it is not well-formed (or cannot be read).
    static std::unique_ptr<TKezXmlDocument> Load(const std::string& path);
    _xmlDoc* Doc() const { return doc_; }
    // The document element, or none.
    _xmlNode* Root() const;
    // A new element that becomes the document element.
    _xmlNode* NewRoot(const std::string& name);
    // Writes the document, indented, in UTF-8 with an XML declaration, into a new file
    // (a task in its fresh work folder); EFCreateError on failure.
    void Save(const std::string& path) const;

private:
    explicit TKezXmlDocument(_xmlDoc* doc) : doc_(doc) {}
    _xmlDoc* doc_;
};

// A new element holding one text node with the text; not attached yet.
_xmlNode* NewTextElement(_xmlDoc* document, const std::string& name, const std::string& text);
// The same with the integer's decimal text.
_xmlNode* NewIntElement(_xmlDoc* document, const std::string& name, int32_t value);
// The same with the number's FloatToStrDot text.
_xmlNode* NewFloatElement(_xmlDoc* document, const std::string& name, double value);
// Appends a new element with no content under the parent and returns it.
_xmlNode* AddElement(_xmlNode* parent, const std::string& name);
// Appends a child to the parent and returns the child.
_xmlNode* AddChild(_xmlNode* parent, _xmlNode* child);
// The text of the first child element of that name; EKezExceptionTools "..." when there
// is no such child or it has no text.
std::string GetChildText(_xmlNode* element, const std::string& name);
// GetChildText as a 32-bit integer; EConvertError when it is not one.
int32_t GetChildInt(_xmlNode* element, const std::string& name);

// A result file of an outside program: EKezExceptionTools "File not found", a line feed
// and the path when it does not exist; "Invalid format file", "!", a line feed, "Root
// node not found", a line feed and the path when the document has no root element;
// EXMLReadError when it is not well-formed.
std::unique_ptr<TKezXmlDocument> OpenResultFile(const std::string& path);
// The first child element of the result's root: "Invalid format file", "!", a line feed,
// "Node not found", a line feed and the path when there is none.
_xmlNode* FirstResult(const TKezXmlDocument& result, const std::string& path);

// ---- the pack tool ----

// The pack tool's answer that a file is packed, in mode ISPACK.
constexpr int32_t kZembraPacked = 1203;

// Whether the pack tool says the frame is tile-compressed (code 1203); any other answer
// of the tool, its error codes included, is "not packed".
bool IsPackedFits(const std::string& fitsFile);
// Unpacks the frame into "vastrel/temp-unpack/" of its folder (made when missing), under
// its own file name, replacing an earlier copy; target is the copy's path.
void UnpackFrame(std::string& target, const std::string& fitsFile);

// The task file "PackPattern" of mode ISPACK or UNPACK.
void WriteIsPackedTask(const std::string& taskFile, const std::string& fitsFile, const std::string& resultFile);
bool ReadIsPackedResult(const std::string& resultFile);
void WriteUnpackTask(const std::string& taskFile, const std::string& fitsFile, const std::string& target,
                     const std::string& resultFile);
// "Error a packer module", "!", a line feed and the result's "Description" for a code
// other than 0; for code 0 without a file at the target, "Error a packer module", "!",
// a line feed, "File not found", a line feed and the target.
void ReadUnpackResult(const std::string& resultFile, const std::string& target);

// ---- the measurement program ----

// One mark of a marks run. X, Y and the casts go in; the run replaces Cast2 by the cast
// it measured and moves the old Cast2 to Cast1. DataHeader and DataRow are the measured
// header and row without the cast and candidates columns.
struct TMeaMark {
    double X = 0;
    double Y = 0;
    std::string Cast1;
    std::string Cast2;
    std::string Candidates;
    int32_t Code = 0;
    std::string Comment;
    std::string DataHeader;
    std::string DataRow;
};
using TMeaMarks = std::vector<TMeaMark>;

// One track of a tracks run. MarkLines (typed header, then one line per mark) goes in;
// the first track's DataVersion and DataHeader become the data file's head lines. The
// run appends the track's measured rows to Rows.
struct TMeaTrack {
    int32_t Num = 0;
    std::string Name;
    std::string IdentText;
    std::string IdentName = "NORAD";
    std::vector<std::string> MarkLines;
    int32_t Code = 0;
    std::string Comment;
    std::string DataVersion;
    std::string DataHeader;
    std::vector<std::string> Rows;
};
using TMeaTracks = std::vector<TMeaTrack>;

// Refines (X, Y) on the frame to the measurement program's peak; always 0. A non-zero
// code of the program raises "Code = <code>", a line feed and its comment.
int32_t MeasurePeak(const std::string& fitsFile, int32_t searchPeak, double& X, double& Y);
// Measures the marks on the frame; the number of marks whose Code is 0.
int32_t MeasureMarks(const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak, double levelSNR,
                     double gamma, bool forecast, TMeaMarks& marks);
// The same with forecast off and gamma 1.
int32_t MeasureMarks(const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak, double levelSNR,
                     TMeaMarks& marks);
// Measures the tracks against the base frame; the number of tracks whose Code is 0. An
// empty list runs nothing and returns 0.
int32_t MeasureTracks(const std::string& baseFitsFile, TMeaTracks& tracks);

// The task files and the readers of the outcome (the steps of the runs above). The
// readers write into the caller's records as they go, so after a failure the records
// before the failing item already hold their outcome.
void WritePeakTask(const std::string& taskFile, const std::string& fitsFile, int32_t searchPeak, double X, double Y,
                   const std::string& dataFile, const std::string& resultFile);
void WriteMarksTask(const std::string& taskFile, const std::string& fitsFile, int32_t frameNumber, int32_t searchPeak,
                    double levelSNR, double gamma, bool forecast, const TMeaMarks& marks,
                    const std::string& dataFile, const std::string& resultFile);
// Also the mark files (MarksFileName) and the data file's two head lines.
void WriteTracksTask(const std::string& taskFile, const std::string& baseFitsFile, const TMeaTracks& tracks,
                     const std::string& dataFile, const std::string& resultFile);
// The mark file of a track in the work folder (ends with "/").
std::string MarksFileName(const std::string& folder, int32_t num);
void ReadPeakResult(const std::string& resultFile, const std::string& dataFile, double& X, double& Y);
void ReadMarksResult(const std::string& resultFile, const std::string& dataFile, TMeaMarks& marks);
void ReadTracksResult(const std::string& resultFile, const std::string& dataFile, TMeaTracks& tracks);

// ---- report mail ----

// A failure of the mail transport (connection, TLS, login, SMTP), with its own text.
class EKezMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One plain-text message over SMTP with TLS. With both flags on (as SendEmail sets them),
// port 465 means implicit TLS and any other port requires STARTTLS; FullSSL alone means
// implicit TLS on any port, and without it STARTTLS is required. A server that does not
// offer STARTTLS fails the send: the message never travels in plain text. The server's certificate and host name
// are verified against the system's authorities (or those of the file SSL_CERT_FILE
// names). The password goes to the server only, never into a log or a message.
class TSendMail {
public:
    struct TSmtp {
        std::string TargetHost;
        std::string TargetPort;
        std::string UserName;
        std::string Password;
        bool FullSSL = false;  // implicit TLS (on port 465)
        bool AutoTLS = false;  // STARTTLS
    };

    TSendMail() = default;
    virtual ~TSendMail() = default;
    TSendMail(const TSendMail&) = delete;
    TSendMail& operator=(const TSendMail&) = delete;

    std::string Sender;  // "<address>"
    std::vector<std::string> Receivers;
    std::string Subject;
    std::vector<std::string> Lines;
    TSmtp SMTP;

    // The number of steps a send reports.
    static constexpr int kSteps = 10;
    // Sends the message; EKezMailError on failure. Progress is called once for every
    // step from 1 to kSteps, in order, as the send gets there.
    void Send();
    // Called before each step of a send.
    virtual void Progress(int step, int steps, const std::string& text);
};

// ---- comparison stars ----

// One comparison star: Mags holds "band=value" pairs joined by ";" in the band order
// U, B, V, BV, Rc, Ic, J, H, K, P, Z, values with three decimals; missing bands left out.
struct TCmpMark {
    std::string Sequence;
    std::string AUID;
    double Ra = 0;  // degrees
    double De = 0;  // degrees
    std::string Mags;
};
using TCmpMarks = std::vector<TCmpMark>;

// The comparison-star web service the plug-in asks, named in its error messages.
inline const std::string kVspServiceName = "AAVSO - Variable Star Plotter";
inline const std::string kVspServiceAddress = "https://app.aavso.org/vsp/";

// Appends "band=value" (three decimals, ".") to the text, after ";" unless the text is
// empty; a NaN value appends nothing.
void AddMagnitude(std::string& text, const std::string& band, double value);
// The message of a final task status other than 0 (the task ident names the plug-in).
std::string RavikStatusMessage(int32_t status, const std::string& taskIdent);
