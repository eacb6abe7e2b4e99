/*
 * Turns numeric result codes into fixed texts and carries them to callers either as a returned
 * record or as a thrown exception. One constant table holds the known codes, and GetTextCode looks
 * a code up in it by binary search. GetErrCode builds on that lookup to fill a TFuncRes, and
 * ThrowErrCode unpacks such a record into a VastrelException, so both routes give the same text
 * and comment for the same input. A code without a row is not rejected: its number is kept and
 * paired with a general text. Nothing here changes after start-up, so the calls need no particular
 * order.
 */
#include "vastrel/core/FuncRes.h"

#include <algorithm>
#include <iterator>

namespace vastrelUtils {
namespace {

// One row of the lookup table. It is a plain aggregate, so the braces in the table fill the
// members in declaration order: the number first, then the text.
struct CodeRow {
    // The search key. Each value may occur in one row only: the search stops at the first match,
    // so a second row with the same number would never be found.
    int code;
    // Points to a string literal, which lives as long as the program, so nothing has to be freed.
    // Texts need not be unique: 901 and 907 share "WRONG_INPUT_FILE", so a text cannot be turned
    // back into its code.
    const char* text;
};

// Sorted by code. Texts are kept exactly as the programs have always written them,
// misspellings included: result files and peers compare them. The text of 100 holds
// a Cyrillic "es" (bytes D1 81) as its fourth letter. 411, 412, 413 and 1006 are this
// system's own additions (see FuncRes.h).
constexpr CodeRow kCodes[] = {
    {-1000, "Unknown"},
    {-3, "The clone's running time has exceeded the limit, the clone will be restarted."},
    {-2, "process timed out"},
    {-1, "result file not found"},
    {0, "OK"},
    {1, "Parameter file does not exist"},
    {2, "File_Is_Emty"},
    {3, "UncknownInputFormat"},
    {4, "File does not exist"},
    {5, "Failed to read parameter"},
    {6, "Directory does not exist"},
    {7, "Error opening file"},
    {8, "IOFITS library error"},
    {9, "Failed to connect to the database."},
    {10, "Failed to move file."},
    {11, "Failed to copy file."},
    {12, "Failed to save|load blobtable."},
    {13, "Failed to create StorageConfigBuilder."},
    {100, "Sucсess."},
    {101, "There is not enough free disk space. The program closed."},
    {102, "The program was closed by the users command."},
    {103, "Failed to download file from S3 server."},
    {104, "Failed to upload file to S3 server."},
    {105, "Error verifying that the frame is archived."},
    {106, "An error occurred while unzipping the frame."},
    {107, "Failed to read the frame, perhaps the frame is broken or under-downloaded."},
    {116, "Service frame (bias), moved to the service folder."},
    {117, "Service frame (dark), moved to the service folder."},
    {118, "Service frame (flat), moved to the service folder."},
    {119, "Error while working with database."},
    {120, "Unexpected error - there is no message about the result of the brightness alignment of the frame."},
    {121, "Unexpected error - there is no message about the result of intra-frame processing."},
    {122, "The series is closed"},
    {123, "Error downloading configuration file."},
    {124, "Waiting time less than estimated - interframe processing canceled(as|sat)."},
    {125, "Less than 3 frames have been processed in the series - the start of interframe processing is canceled(as|sat)."},
    {126, "Unprocessed frames found in the series - interframe processing canceled(as|sat)."},
    {127, "Frames that are being processed are found in the series - the start of interframe processing is canceled(as|sat)."},
    {128, "No configuration file was found for the series in the database - the start of interframe processing is canceled."},
    {129, "No configuration file found in the series - interframe processing canceled."},
    {130, "The set number of frames has not been processed in the series - the start of interframe processing is canceled."},
    {131, "No processed frames found in the series - interframe processing canceled."},
    {132, "No new, successfully processed frames were found in the series - the start of interframe processing was canceled(as|sat)."},
    {133, "Waiting time less than estimated - interframe processing canceled(vs)."},
    {134, "Less than 3 frames have been processed in the series - the start of interframe processing is canceled(vs)."},
    {135, "Unprocessed frames found in the series - interframe processing canceled(vs)."},
    {136, "Frames that are being processed are found in the series - the start of interframe processing is canceled(vs)."},
    {137, "Series reopened - new frame arrived."},
    {138, "Error loading configuration parameters, file missing: "},
    {139, "Error loading configuration file, file broken."},
    {141, "Could not determine configuration file."},
    {142, "These configuration file parameters are out of the range of acceptable values: "},
    {143, "Error uploading - file not exists."},
    {144, "Frame processing is not possible - the series is completed."},
    {145, "Frame processing is not possible, the specified number of frames in a series is exceeded."},
    {146, "Moving object detection canceled. Less than three frames are specified in the series."},
    {147, "The task of searching for moving objects has been started."},
    {148, "The task of creating light curves has been started."},
    {149, "Estimated time to close the series: $"},
    {200, "The service is VazUdo, we need more than one frame"},
    {401, "Fit-frame not found"},
    {402, "The programm for fitting not exists"},
    {403, "In the frame header are no data about the astrometric plates"},
    {404, "No measurment from fitting"},
    {405, "The SNR of the measurement is less than the preset"},
    {406, "The measurement coordinates are beyond the frame size"},
    {407, "The programm for astrometry not exists"},
    {408, "In a series of frames there are frames with the same time"},
    {409, "Missing measurement file"},
    {410, "image could not be detected in automatic mode"},
    {411, "The plate equations of the frame have no solution for the measurement coordinates"},
    {412, "The frame header gives no time of observation"},
    {413, "The measured object reaches beyond the measuring window"},
    {600, "Less than three objects (stars) were formed on the frame - the procedure for identifying the frame with the star catalog is not possible. Possibly poor observation conditions. Or contact the developer."},
    {601, "Failed to download online star catalog data - the procedure for identifying a frame with a star catalog is not possible. There may be problems with the Internet connection, or problems with the Vizier service, or contact the developer."},
    {602, "Failed to identify the frame with the star catalog - a small number of identified stars. Check the correctness of the data: angular coordinates of the center of the frame, focal length, pixel size, binning parameter, observation conditions, or contact the developer."},
    {603, "Unacceptable quality of the astrometric solution, further processing of the frame is stopped. There may be problems with the identification, or poor frame quality, or contact the developer."},
    {604, "Failed to identify the frame using the Astrometry.net service. We recommend filling out the frame header with data: angular coordinates of the center of the frame, focal length, pixel size."},
    {605, "Failed to download DB-star catalog data."},
    {606, "Failed to create photometric plate."},
    {607, "Failed to identify the frame using the Zolvix service. We recommend filling out the frame header with data: angular coordinates of the center of the frame, focal length, pixel size."},
    {608, "Failed to identify the frame using the astap."},
    {807, "Running the module for detecting moving objects is not possible. Less than 3 frames available for processing."},
    {808, "A series of frames contains frames with the same time."},
    {901, "WRONG_INPUT_FILE"},
    {902, "WRONG_OUTPUT_PATH"},
    {903, "WRONG_MEDIAN_WINDOWS_SIZE"},
    {904, "WRONG_COLOR_VALUE"},
    {905, "WRONG_BIN_VALUE"},
    {906, "WRONG_RATIO_BIN_AND_WINDOWS_SIZE"},
    {907, "WRONG_INPUT_FILE"},
    {908, "WRONG_OUTPUT_PATH_FOR_FITS"},
    {909, "WRONG_OUTPUT_PATH_FOR_CROP"},
    {911, "ERROR_READ_XML"},
    {912, "ERROR_READ_INITFILE"},
    {913, "ERROR_OPEN_INITFILE"},
    {914, "WRONG_INVERT_VALUE"},
    {915, "WRONG_CROP_VALUE"},
    {920, "ERROR_IMAGICK"},
    {930, "ERROR_CREAT_FIT_CROP"},
    {931, "ERROR_CREAT_IMAGE_CROP"},
    {932, "ERROR_WRITE_FIT_CROP"},
    {933, "ERROR_CLOSE_FIT_CROP"},
    {934, "ERROR_CREAT_FIT"},
    {935, "ERROR_CREAT_IMAGE"},
    {936, "ERROR_WRITE_FIT"},
    {937, "ERROR_CLOSE_FIT"},
    {950, "ERROR_OPEN_FIT"},
    {951, "ERROR_SAVE_FIT"},
    {952, "ERROR_READ_FIT"},
    {953, "ERROR_WRITE_HISTORY"},
    {954, "INPUT_FILE_NOT_EXIST"},
    {955, "OUTPUT_DIRECTORY_NOT_EXIST"},
    {956, "BED_SIZE_CROP"},
    {957, "BED_POSITION_CROP"},
    {958, "SIZE_CROP_ZERO"},
    {959, "ERROR_CLOSE_FILE"},
    {968, "ERROR_OPEN_DIR"},
    {969, "ERROR_IMAGEMAGICK_LIB"},
    {970, "ERROR_CREATE_TMP"},
    {971, "ERROR_WRITE_TMP"},
    {972, "ERROR_CLOSE_TMP"},
    {973, "ERROR_REMOVE_TMP"},
    {974, "ERROR_OPEN_TMP"},
    {975, "ERROR_READ_TMP"},
    {980, "ERROR_SYSTEM"},
    {1000, "ERROR_ALLOCAT_MEMORY"},
    {1001, "a small number of signal pixels for calculation of the eccentricity"},
    {1002, "Could not generate a list of long segments, possibly due to the small number of stars. Frame processing is not possible."},
    {1003, "Insufficient measurements for preliminary estimation of parameters."},
    {1004, "Not enough bright stars on the frame - failed to generate a list of segments."},
    {1005, "Failed to create STEP-frame."},
    {1006, "The matrix is singular, the system of equations has no unique solution"},
    {1200, "error while unpacking the file"},
    {1201, "error while packing the file"},
    {1202, "error while receiving frame format"},
    {1203, "the file is a packed frame"},
    {1204, "the file is a not packed frame"},
    {1205, "Error in the input data, check the input/output filenames"},
    {1300, "The start of the creation of the light curves was canceled - in the series less than three frames were found."},
    {1301, "Task file(s) for creating a light curves not found. Please create a task file."},
    {1302, "Unexpected error, file with light curve not created."},
    {1303, "Failed to generate a list of investigation objects in automatic mode. Make sure there are bright objects on the frames or contact the developer."},
    {1304, "The mode 'investigation stars is taken from the AAVSO-VSX list' is set, but the data list is empty. Perhaps there is no data in the AAVSO-VSX catalog, or contact the developer."},
    {1305, "The mode 'comparison stars to take from the AAVSO-VSP list' is set, but the data list is empty. Perhaps there is no data in the VSP catalog, or contact the developer."},
    {1306, "The 'user set of comparison stars' mode is set, but there are no comparison stars. Please check the correctness of filling the task file."},
    {1307, "Failed to generate a list of comparison stars in automatic mode. Perhaps there are few bright stars on the frames, or contact the developer."},
    {1308, "There are no measurement files, further processing of the task-file is not possible. Please contact the developer."},
    {1309, "Failed to determine a moving object from the trajectory file - please check the correctness of the task file or contact the developer."},
    {1310, "The result of creating light curves"},
    {1311, "Processing of N new frames is expected to start the creation of light curves"},
    {1312, "Failed to determine radius of aperture."},
    {1400, "Discrepancy in the number of frames for addition and shift parameters"},
    {1401, "Frame size mismatch"},
    {1800, "unknown task type for checkobjects"},
    {1801, "no file with MPC-trajectories was found at the specified path"},
    {1900, "Not enough frames for stacking frames"},
    {1901, "Failed to get a response from Horizon for object: "},
};

}  // namespace

// Gives the text of a code as a string of its own, which the caller may change without touching
// the table. A code with no row yields "UnknownErr", which differs from "Unknown", the text of the
// listed code -1000.
std::string GetTextCode(int code) {
    // Finds the first row whose code is not less than the one asked for. The comparison takes a
    // row on the left and a bare number on the right, the order in which lower_bound passes them.
    // The search halves the table at each step, so a new row put in out of order could make itself
    // or other rows impossible to find, with no error raised.
    auto it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                               [](const CodeRow& r, int c) { return r.code < c; });
    // A search that finds no equal code still stops somewhere, so the row must be checked. For 140
    // it stops at the row of 141, which does not match; for 1902 it stops at the end, past the
    // last row, 1901. The test for the end has to come first, because the end must not be
    // dereferenced.
    if (it != std::end(kCodes) && it->code == code) return it->text;
    return "UnknownErr";
}

// Builds the full record for a code. The comment is taken by value so that it can be moved into
// the record instead of being copied again.
TFuncRes GetErrCode(int code, std::string comment) {
    TFuncRes r;
    r.code = code;
    // Must be set before the comment, which falls back on it.
    r.text = GetTextCode(code);
    // An empty comment is replaced by the text, so the record's comment is not left blank: code 4
    // without a comment gives "File does not exist" in both fields. With a comment, the two stay
    // separate; it is not appended even to texts that end in a colon, such as that of 138.
    r.comment = comment.empty() ? r.text : std::move(comment);
    return r;
}

// Lists the codes that have a text, in the table's ascending order from -1000 to 1901. The list is
// built anew on each call and follows the table, so a new row shows up here without further
// change. It includes 0 and the negative codes, not just the errors.
std::vector<int> AllResultCodes() {
    std::vector<int> v;
    for (const auto& r : kCodes) v.push_back(r.code);
    return v;
}

// Always throws, whatever the code: even 0 leaves as an exception with the text "OK", so the
// caller has to test for success beforehand.
void ThrowErrCode(int code, const std::string& comment) {
    // Going through GetErrCode gives the exception the same fallbacks as a returned record:
    // "UnknownErr" for a code with no row, and the text in place of an empty comment.
    TFuncRes r = GetErrCode(code, comment);
    // The constructor takes text, comment, code. The first two are both strings, so swapping them
    // would still compile and would change what the handler reports.
    throw VastrelException(r.text, r.comment, r.code);
}

}  // namespace vastrelUtils

// Keeps copies of both strings, so the exception does not depend on the locals of the function
// that threw it. Nothing is looked up or filled in here: built directly, an exception with an
// empty comment keeps it empty, unlike one from ThrowErrCode.
VastrelException::VastrelException(const std::string& message_, const std::string& comment_, int code_)
    : code(code_), message(message_), comment(comment_) {}

// Gives the message alone, without comment or code. The pointer leads into this object's own
// string and is valid only while the exception lives, so a handler that needs the text later has
// to copy it.
const char* VastrelException::what() const noexcept { return message.c_str(); }
// Returns a copy, which stays usable after the exception is gone.
std::string VastrelException::getComment() const { return comment; }
// The reliable way to tell errors apart, since some messages are shared by several codes and all
// codes without a row get the same one from ThrowErrCode.
int VastrelException::getCode() const { return code; }
