/*
 * Builds a fixed JSON text and writes it to a caller-given path. The text lives only in code, so a
 * change to the notes is made in the string itself, keeping its quotes and commas valid JSON.
 */
#include "Tools/ShowNotesBuild.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"

std::string ShowNotesText()
{
    return "{\n"
           "  \"title\": \"Midnight on the Dance Floor\",\n"
           "  \"notes\": [\n"
           "    \"The dancer opens alone under the warm lamps.\",\n"
           "    \"The lights pulse with the beat while the crowd gathers.\",\n"
           "    \"The finale turns to the photo booth for the opening picture.\"\n"
           "  ]\n"
           "}\n";
}

bool WriteShowNotes(const std::string& path)
{
    const std::string text = ShowNotesText();
    // The length goes along, so the file gets the text's bytes without a terminating zero.
    if (!WriteBytesToFile(text.data(), text.size(), path))
    {
        ORVEL_ERROR("Data build: the show's notes could not be written to '%s'", path.c_str());
        return false;
    }
    return true;
}
