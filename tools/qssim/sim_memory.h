/*
** The simulated server's shared memory: a chain of segments laid out from
** the model with the record layouts of oslib/shm_layout.h, published as
** pieces through the segment layer and rewritten in place on change.
*/
#ifndef QS_TOOLS_QSSIM_SIM_MEMORY_H
#define QS_TOOLS_QSSIM_SIM_MEMORY_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "tools/qssim/sim_model.h"

/* Where each segment lives and which pieces it is made of. */
struct SimSegmentGeom {
  uint32_t address = 0;
  uint32_t size = 0;
  uint32_t pieceSize = 0;
  uint32_t contentOffset = 0;
  std::vector<int> keys;  // one per piece, in mapping order
};

struct SimImage {
  std::vector<SimSegmentGeom> geom;
  std::vector<std::vector<uint8_t>> bytes;  // one image per segment
  uint32_t rootAddress = 0;
  uint32_t processAddress = 0;
  // Record fields that `fault` can point elsewhere besides the root's:
  // "thread:ID" (the first thread's next thread of session ID) and
  // "partitionBuckets" (the bucket array of the open-partition table).
  std::map<std::string, uint32_t> faultFields;
  int sessionHalf = 0;  // the half of the second segment's content that holds the sessions
};

/* An address no process can map: fault pointers are set to it. */
constexpr uint32_t SIM_FAULT_ADDRESS = 0x00001000u;

/* Lays the model out. With an empty image.geom the geometry is planned from
** the model; otherwise the existing geometry is kept and false is returned
** (with "rebuild" in error) when the content no longer fits. */
bool simBuildImage(const SimModel& model, int firstKey, int pid, SimImage& image, std::string& error);

/* Creates the pieces of every segment, maps them where the geometry says and
** copies the image in. Names left behind by a crashed run are removed first. */
bool simShmPublish(const SimImage& image, std::string& error);

/* Copies a rebuilt image (same geometry) over the published memory. */
void simShmUpdate(const SimImage& image);

/* Writes the server clock into the published process record. */
void simShmTick(const SimImage& image, uint32_t now);

/* Unmaps and removes every piece. */
void simShmRemove(const SimImage& image);

/* Names of the record addresses that `fault` can point elsewhere. */
std::vector<std::string> simFaultPointerNames();
bool simIsFaultPointer(const std::string& name);

/* Root counter names accepted by `set`, and whether a name is one. */
bool simIsRootCounter(const std::string& name);
std::vector<std::string> simRootCounterNames();

#endif
