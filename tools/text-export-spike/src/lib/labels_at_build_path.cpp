#include "text_export_spike/labels.hpp"

namespace text_export_spike {

// Kept apart from labels.cpp so that only programs that call labels() need to define
// drawlist_path().
LabelsResult labels() { return labels_from(std::string(drawlist_path())); }

}  // namespace text_export_spike
