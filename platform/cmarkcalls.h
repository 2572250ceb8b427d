// libcmark's functions by their own names, each sent to its entry in the table of the library
// loaded on demand (platform/libraries.h). Include this instead of the library's header, and
// load the library (loadLibrary) before the first call that needs it.
#pragma once

#include "platform/libraries.h"

#define cmark_iter_free (platform::cmarkCalls().cmark_iter_free)
#define cmark_iter_get_event_type (platform::cmarkCalls().cmark_iter_get_event_type)
#define cmark_iter_get_node (platform::cmarkCalls().cmark_iter_get_node)
#define cmark_iter_new (platform::cmarkCalls().cmark_iter_new)
#define cmark_iter_next (platform::cmarkCalls().cmark_iter_next)
#define cmark_node_first_child (platform::cmarkCalls().cmark_node_first_child)
#define cmark_node_free (platform::cmarkCalls().cmark_node_free)
#define cmark_node_get_fence_info (platform::cmarkCalls().cmark_node_get_fence_info)
#define cmark_node_get_heading_level (platform::cmarkCalls().cmark_node_get_heading_level)
#define cmark_node_get_list_delim (platform::cmarkCalls().cmark_node_get_list_delim)
#define cmark_node_get_list_start (platform::cmarkCalls().cmark_node_get_list_start)
#define cmark_node_get_list_tight (platform::cmarkCalls().cmark_node_get_list_tight)
#define cmark_node_get_list_type (platform::cmarkCalls().cmark_node_get_list_type)
#define cmark_node_get_literal (platform::cmarkCalls().cmark_node_get_literal)
#define cmark_node_get_title (platform::cmarkCalls().cmark_node_get_title)
#define cmark_node_get_type (platform::cmarkCalls().cmark_node_get_type)
#define cmark_node_get_url (platform::cmarkCalls().cmark_node_get_url)
#define cmark_node_last_child (platform::cmarkCalls().cmark_node_last_child)
#define cmark_node_next (platform::cmarkCalls().cmark_node_next)
#define cmark_node_parent (platform::cmarkCalls().cmark_node_parent)
#define cmark_node_previous (platform::cmarkCalls().cmark_node_previous)
#define cmark_parse_document (platform::cmarkCalls().cmark_parse_document)
