#pragma once
// The text export tool's library: label collection, painter-side layout, the SVG writer and the
// read-back.
