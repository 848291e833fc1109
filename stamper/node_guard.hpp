#pragma once
// One download per node: a run takes its node's lock before it touches
// the caller's line or TEMP, and refuses to start when another run (on
// this host or another sharing the BBS folder) holds it.
#include <string>

#include "platform/host/node_lock.hpp"

namespace stamper {

// The exit status of a run refused because its node is in use.
inline constexpr int node_busy_status = 3;

// The lock file of every node that shares this PINWEX.CFG: PINWEX.LCK
// in the configuration's folder, a host path; empty when the
// configuration's drive is not mapped.
std::string node_lock_file(const std::string& cfg_path);

// The node number as the lock counts it: "02" and "2" are one node.
long node_lock_index(const std::string& mn);

// Takes the node's lock for this run. A lock that cannot be had for a
// reason other than another run (an unwritable folder) is recorded in
// the diagnostics and the run goes on, as it always did, without one.
host::NodeLock guard_node(const std::string& cfg_path, const std::string& mn);

}  // namespace stamper
