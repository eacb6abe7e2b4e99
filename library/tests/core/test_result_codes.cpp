#include <gtest/gtest.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;

namespace {

struct Expected {
    int code;
    const char* text;
};

// The whole table as result files and peers expect it, written out by hand:
// texts exact, misspellings, trailing blanks and "$" included.
const Expected kTable[] = {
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
    {100, "Suc\xD1\x81" "ess."},  // Cyrillic es as the fourth letter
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

TEST(ResultCodes, Smoke) { EXPECT_EQ(GetTextCode(0), "OK"); }

TEST(ResultCodes, EveryRowHasItsText) {
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(GetTextCode(row.code), row.text);
    }
}

TEST(ResultCodes, TableHoldsExactlyTheseCodes) {
    std::set<int> expected;
    for (const auto& row : kTable) expected.insert(row.code);
    ASSERT_EQ(expected.size(), std::size(kTable)) << "a code listed twice";
    const std::vector<int> all = AllResultCodes();
    EXPECT_EQ(std::set<int>(all.begin(), all.end()), expected);
    EXPECT_EQ(all.size(), expected.size());
}

TEST(ResultCodes, GapsAndOutsideCodesAreUnknownErr) {
    // Every code of every gap inside the ranges, plus codes around and beyond them.
    std::vector<int> unknown = {-1001, -999, -4, 14, 99, 150, 199, 201, 400, 411, 599, 609,
                                806, 809, 900, 981, 999, 1006, 1199, 1206, 1313, 1402,
                                1802, 1899, 1902, 2000, 12345};
    for (int c = 108; c <= 115; ++c) unknown.push_back(c);
    unknown.push_back(140);
    unknown.push_back(910);
    for (int c = 916; c <= 919; ++c) unknown.push_back(c);
    for (int c = 921; c <= 929; ++c) unknown.push_back(c);
    for (int c = 938; c <= 949; ++c) unknown.push_back(c);
    for (int c = 960; c <= 967; ++c) unknown.push_back(c);
    for (int c = 976; c <= 979; ++c) unknown.push_back(c);
    for (int c : unknown) {
        SCOPED_TRACE(c);
        EXPECT_EQ(GetTextCode(c), "UnknownErr");
    }
}

TEST(ResultCodes, SpecialTexts) {
    EXPECT_EQ(GetTextCode(0), "OK");
    EXPECT_EQ(GetTextCode(-1000), "Unknown");

    const std::string success = GetTextCode(100);
    EXPECT_EQ(success.size(), 9u);
    EXPECT_EQ(static_cast<unsigned char>(success[3]), 0xD1);
    EXPECT_EQ(static_cast<unsigned char>(success[4]), 0x81);
    EXPECT_NE(success, "Success.");

    for (int c : {138, 142, 1901}) {
        const std::string t = GetTextCode(c);
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t.substr(t.size() - 2), ": ") << c;
    }
    EXPECT_EQ(GetTextCode(149).back(), '$');
    EXPECT_EQ(GetTextCode(901), GetTextCode(907));

    // 604 differs from 607 only in the name of the plate-solving service.
    std::string t607 = GetTextCode(607);
    const auto at = t607.find("Zolvix");
    ASSERT_NE(at, std::string::npos);
    t607.replace(at, 6, "Astrometry.net");
    EXPECT_EQ(GetTextCode(604), t607);
}

TEST(ResultRecord, GetErrCodeKeepsTextAndCommentApart) {
    struct Case {
        int code;
        std::string comment;
        std::string text;
        std::string wantComment;
    };
    const Case cases[] = {
        {5, "", "Failed to read parameter", "Failed to read parameter"},
        {406, "x", "The measurement coordinates are beyond the frame size", "x"},
        {12345, "detail", "UnknownErr", "detail"},
        {12345, "", "UnknownErr", "UnknownErr"},
        {0, "", "OK", "OK"},
        {138, "/tmp/a.conf", "Error loading configuration parameters, file missing: ", "/tmp/a.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TFuncRes r = GetErrCode(c.code, c.comment);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.comment, c.wantComment);
        EXPECT_TRUE(r.items.empty());
    }
}

TEST(ResultRecord, DefaultEqualsSuccessRecord) {
    const TFuncRes def;
    const TFuncRes ok = GetErrCode(0, "");
    EXPECT_EQ(def.code, ok.code);
    EXPECT_EQ(def.text, ok.text);
    EXPECT_EQ(def.comment, ok.comment);
    EXPECT_EQ(def.items, ok.items);
    EXPECT_EQ(def, ok);
}

TEST(LibraryException, CarriesTextCommentAndCode) {
    try {
        ThrowErrCode(7, "/data/frame.fit");
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Error opening file");
        const auto* v = dynamic_cast<const VastrelException*>(&e);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getCode(), 7);
        EXPECT_EQ(v->getComment(), "/data/frame.fit");
    }

    // Without detail the comment repeats the text; what() never gives the comment.
    try {
        ThrowErrCode(2, "");
    } catch (const VastrelException& e) {
        EXPECT_STREQ(e.what(), "File_Is_Emty");
        EXPECT_EQ(e.getComment(), "File_Is_Emty");
        EXPECT_EQ(e.getCode(), 2);
    }

    const VastrelException a("message", "comment", -3);
    VastrelException b = a;  // copies own their strings
    EXPECT_STREQ(b.what(), "message");
    EXPECT_EQ(b.getComment(), "comment");
    EXPECT_EQ(b.getCode(), -3);
    EXPECT_NE(static_cast<const void*>(a.what()), static_cast<const void*>(b.what()));
}
