// model_import.h - a 3-D model file of any format Assimp reads (OBJ, PLY,
// STL, glTF 2.0, FBX, 3DS, Collada, ...) as triangle corners in lumaric's
// frame, read in bounded memory and apart from the converter.
//
//   model_import::Corners corners;
//   std::string why;
//   if (!model_import::read_corners("head.glb", corners, &why)) ...  // why: one line
//
// Every part of the scene is placed by its nodes' transforms (a mirroring
// one keeps its faces' winding); polygons become triangles, points and lines
// are left out. Models are y-up with the viewer on +z; the corners are y-down
// with the viewer on -z (half a turn about x, which keeps handedness). A
// UTF-8 byte-order mark in front of an OBJ file is skipped. Only regular
// files of at most max_file_bytes are opened, the files a model names
// included. The import library runs in a child process that hands the
// corners back through a pipe, so a damaged file that crashes it is reported
// like any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model_import {

// 32 MB: an OBJ of about a million triangles, which converts within about
// 400 MB. Files the model names (glTF buffers, OBJ materials) count alike.
constexpr long max_file_bytes = 32L * 1024 * 1024;

// What the reader child may take: 1 GB of address space (the largest file
// takes about 250 MB) and 10 s of processor time (it reads in about 3 s).
// Builds with the address sanitizer, whose shadow memory takes terabytes of
// address space, have no memory limit and four times the time.
constexpr long reader_memory_bytes = 1024L * 1024 * 1024;
constexpr int reader_seconds = 10;

// All triangle corners of the scene, each placed by its node's transform.
struct Corners {
  std::vector<float> position;      // x, y, z a corner, in the program's frame
  std::vector<float> normal;        // the file's normal of the corner, or 0, 0, 0
  std::vector<float> uv;            // u, v a corner
  std::vector<uint8_t> has_uv;      // whether the corner's mesh has texture coordinates
  std::vector<unsigned> triangles;  // corner numbers, three a triangle
  int parts = 0;                    // meshes (as placed by the nodes) with triangles
};

bool read_corners(const std::string& path, Corners& corners, std::string* why);

}  // namespace model_import
