#pragma once
// One download per node: a run takes its node's lock before it touches
// the caller's line or TEMP, and refuses to start when another run (on
// this host or another sharing the BBS folder) holds it.
#include <string>

#include "platform/host/node_lock.hpp"

namespace stamper {

// The exit status of a run refused because its node is in use.
inline constexpr int node_busy_status = 3;

// Names the node lock's descriptor to the programs a node script or
// `pinwex --hold-node` starts, so that they recognise it as their own.
inline constexpr const char* node_lock_variable = "PINWEX_NODE_LOCK";

// The descriptor the variable names, -1 when it names none.
int handed_down_node_lock();

// Hands the held lock down to the programs started from here and names
// it in the variable.
void hand_down(const host::NodeLock& lock);

// The lock file of every node that shares this PINWEX.CFG: PINWEX.LCK
// in the configuration's folder, a host path; empty when the
// configuration's drive is not mapped.
std::string node_lock_file(const std::string& cfg_path);

// The node number as the lock counts it: "02" and "2" are one node.
long node_lock_index(const std::string& mn);

// Takes the node's lock for this run. A lock that cannot be had for a
// reason other than another run (an unwritable folder) is recorded in
// the diagnostics and the run goes on without one.
host::NodeLock guard_node(const std::string& cfg_path, const std::string& mn);

}  // namespace stamper
