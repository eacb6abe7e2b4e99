#pragma once
// Overlays of objects followed over a series: every line names the frame of the blob it
// marks, so one file carries the marks of the whole series.
#include <string>
#include <vector>

#include "measure/astrometry/MotionFit.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/records/Blob.h"

namespace PeerLuxWriter {

// Each blob of a track on its own frame (red, 30), with the track's two previous
// positions on that same frame (yellow, 20 and blue, 15); labels are the NORAD text.
void TrackToTOC(const std::string& path, const std::vector<THeadBlobs>& frames,
                const std::vector<TrackVtorichka>& tracks);

// Blob chains of the search for moving objects, as blue triangles of size 11. A blob
// that names a frame or blob the series does not hold gets no figure.
void pVOBeforCombineToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                          const std::vector<std::vector<std::vector<TIndFrBl>>>& chains);
void pVOAFterSearcherToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                           const std::vector<std::vector<TIndFrBl>>& chains);
// The same, each label ending with the DispXY of the chain's motion fit.
void pVOAFterSearcherAndMNKToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                                 const std::vector<std::vector<TIndFrBl>>& chains, const std::vector<TMNK_Track>& fits);

}  // namespace PeerLuxWriter
