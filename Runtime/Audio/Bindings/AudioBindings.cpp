/*
 * Turns calls from managed scripts into calls on native clips, sources and the audio manager, and
 * hands results back as managed wrappers, arrays and strings. A function given a clip or source
 * wrapper resolves it to the native object, checks what it must and passes on plain pointers and
 * counts; the microphone functions turn a device name into an id and ask the manager. Control also
 * runs the other way: a clip made by a script gets two native callbacks that invoke managed
 * methods on its wrapper. Constant tables pair managed method names with the functions, and the
 * getters at the end hand them out.
 */
#include "Runtime/Audio/Bindings/AudioBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors. Every body resolves self first.
AudioClip& SelfClip(MonoObject* self) { return WrapperToObjectOrRaise<AudioClip>(self); }
AudioSource& SelfSource(MonoObject* self) { return WrapperToObjectOrRaise<AudioSource>(self); }

// The pointer leads into the managed array itself, so what native code writes there is what the
// script sees. An empty array has no element 0 to address and gives nullptr, which callers pass on
// together with a count of 0. The array must not be null, as its length is read first.
float* FloatArrayData(MonoArray* array)
{
    return ScriptingArrayLength(array) > 0 ? static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float))) : nullptr;
}

// Frames a float array holds for the clip: its length over the channel count (none for a clip of
// no channels).
int ArrayFrames(MonoArray* array, const AudioClip& clip)
{
    // Integer division drops an incomplete last frame: 7 floats for 2 channels are 3 frames, and
    // the seventh float is not counted. The channel test keeps a clip of no channels from dividing
    // by zero.
    return clip.GetChannelCount() > 0 ? ScriptingArrayLength(array) / clip.GetChannelCount() : 0;
}

// A null managed string and an empty one look the same to every caller, be it for a clip name or a
// device name.
std::string StringArgument(MonoString* text) { return text != nullptr ? MonoStringToStdString(text) : std::string(); }

// ---- AudioClip -----------------------------------------------------------------------------------

float AudioClip_get_length(MonoObject* self) { return SelfClip(self).GetLength(); }
int AudioClip_get_samples(MonoObject* self) { return SelfClip(self).GetSampleCount(); }
int AudioClip_get_channels(MonoObject* self) { return SelfClip(self).GetChannelCount(); }
int AudioClip_get_frequency(MonoObject* self) { return SelfClip(self).GetFrequency(); }
MonoBoolean AudioClip_get_isReadyToPlay(MonoObject* self) { return SelfClip(self).IsReadyToPlay(); }

void AudioClip_GetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    AudioClip& clip = SelfClip(self);
    CheckNullPtrOrRaise(data);
    // Only a negative offset is refused here; one at or past the end goes on to the clip.
    if (offsetSamples < 0)
        RaiseArgumentException("AudioClip.GetData failed; invalid offsetSamples");
    clip.GetData(FloatArrayData(data), ArrayFrames(data, clip), offsetSamples);
}

void AudioClip_SetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    AudioClip& clip = SelfClip(self);
    // The offset is checked before the array, so a call with both wrong reports the offset. With a
    // sample count of 4, offsets 0 to 3 pass and 4 raises; a clip with no samples refuses every
    // offset.
    if (offsetSamples < 0 || offsetSamples >= clip.GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    // The null test has to come first, since the length is read from the array. Past this check
    // FloatArrayData cannot give nullptr.
    if (data == nullptr || ScriptingArrayLength(data) == 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    clip.SetData(FloatArrayData(data), ArrayFrames(data, clip), offsetSamples);
}

// A new clip with a new run-time instance id and a new wrapper; not reset nor awakened (the
// scripts' Init_Internal makes it a clip).
MonoObject* AudioClip_Construct_Internal()
{
    Object* clip = Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    return ToMonoObject(GetOrCreateManagedWrapperDirect(clip));
}

// Calls the managed clip's callback invoker of that name with one argument; a thrown exception is
// logged and the call counts as done.
void InvokeClipCallback(MonoObject* self, const char* method, void* argument, int contextInstanceID)
{
    // The lookup goes by name and parameter count, starting at the object's own class. A renamed
    // invoker, or one with another number of parameters, is not found and the callback is silently
    // skipped.
    MonoMethod* invoker = mono_class_get_method_from_name(mono_object_get_class(self), method, 1);
    if (invoker == nullptr)
        return;
    // The runtime expects the object pointer itself for a reference argument and a pointer to the
    // value for a value type. That is why the reader passes its array directly while the position
    // callback passes the address of an int.
    void* arguments[] = {argument};
    MonoObject* exception = nullptr;
    // Given a place to store it, the runtime returns a thrown exception here instead of letting it
    // unwind through the native code that asked for the samples.
    mono_runtime_invoke(invoker, self, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<ScriptingExceptionPtr>(exception), contextInstanceID);
}

// Length, channels and frequency are passed to the clip as they came, with no check here.
void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int lengthSamples, int channels, int frequency,
                             MonoBoolean is3D, MonoBoolean stream)
{
    AudioClip& clip = SelfClip(self);
    // Made only after self has resolved: a raise from SelfClip would skip this string's
    // destructor.
    const std::string clipName = StringArgument(name);
    // Held as a plain number, so the callbacks can name the clip in a log without going through
    // the native object.
    const int id = clip.GetInstanceID();
    // The reader is handed a managed array of the chunk's size and its samples copied back; the
    // wrapper (self) stays reachable from this frame while the clip fills.
    AudioClip::PCMReader reader = [self, id](float* samples, int count) {
        // The count is in floats, not frames, as the size of the copy below shows. Each request
        // gets a new array.
        MonoArray* array = ScriptingArrayNew(FromMonoClass(mono_get_single_class()), count);
        if (array == nullptr)
            return;
        InvokeClipCallback(self, "InvokePCMReaderCallback_Internal", array, id);
        // The copy runs even if the callback threw, since the exception was already logged: the
        // clip then gets whatever the array holds at that point. A count of 0 gives nullptr and
        // copies nothing.
        if (const float* filled = FloatArrayData(array))
            std::memcpy(samples, filled, static_cast<size_t>(count) * sizeof(float));
    };
    AudioClip::PCMSetPosition setPosition = [self, id](int position) {
        // The address of the parameter is enough, because the invocation finishes before this
        // lambda returns.
        InvokeClipCallback(self, "InvokePCMSetPositionCallback_Internal", &position, id);
    };
    clip.InitUserClip(clipName.c_str(), lengthSamples, channels, frequency, is3D != 0, stream != 0, reader, setPosition);
}

// Each name must match the managed class and method exactly. The casts drop the signatures, so the
// compiler cannot notice a parameter changed on one side only; change both together.
const ScriptingInternalCall kAudioClipInternalCalls[] = {
    {"OrvelEngine.AudioClip::get_length", reinterpret_cast<const void*>(&AudioClip_get_length)},
    {"OrvelEngine.AudioClip::get_samples", reinterpret_cast<const void*>(&AudioClip_get_samples)},
    {"OrvelEngine.AudioClip::get_channels", reinterpret_cast<const void*>(&AudioClip_get_channels)},
    {"OrvelEngine.AudioClip::get_frequency", reinterpret_cast<const void*>(&AudioClip_get_frequency)},
    {"OrvelEngine.AudioClip::get_isReadyToPlay", reinterpret_cast<const void*>(&AudioClip_get_isReadyToPlay)},
    {"OrvelEngine.AudioClip::GetData", reinterpret_cast<const void*>(&AudioClip_GetData)},
    {"OrvelEngine.AudioClip::SetData", reinterpret_cast<const void*>(&AudioClip_SetData)},
    {"OrvelEngine.AudioClip::Construct_Internal", reinterpret_cast<const void*>(&AudioClip_Construct_Internal)},
    {"OrvelEngine.AudioClip::Init_Internal", reinterpret_cast<const void*>(&AudioClip_Init_Internal)},
};

// ---- AudioSource ---------------------------------------------------------------------------------

void AudioSource_set_volume(MonoObject* self, float volume) { SelfSource(self).SetVolume(volume); }
void AudioSource_set_timeSamples(MonoObject* self, int position) { SelfSource(self).SetTimeSamples(position); }

MonoObject* AudioSource_get_clip(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(SelfSource(self).GetAudioClip()));
}

// A clip that does not resolve (null, destroyed, not a clip) removes the clip.
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    AudioSource& source = SelfSource(self);
    Object* object = WrapperToObject(clip);
    // The class id must be exactly that of AudioClip, which is what makes the static_cast valid.
    source.SetAudioClip(object != nullptr && object->GetClassID() == AudioClip::kClassID ? static_cast<AudioClip*>(object)
                                                                                         : nullptr);
}

// The delay is in samples at 44100 Hz: a negative delay in seconds for the source.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    if (delay != 0)
    {
        // WrapperToObject is used here rather than SelfSource so that a source that does not
        // resolve is reported with id 0. The warning therefore comes out before SelfSource below
        // raises.
        Object* object = WrapperToObject(self);
        ReportFormattedMessage(__FILE__, __LINE__, kLogModeWarning, object != nullptr ? object->GetInstanceID() : 0,
                               "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
    }
    AudioSource& source = SelfSource(self);
    // A delay of 441 samples becomes 441 * (-1 / 44100) = -0.01 seconds, whatever the clip's own
    // frequency. Zero is passed as a plain 0.0, since the product would be negative zero.
    source.Play(delay != 0 ? static_cast<double>(delay) * (-1.0 / 44100.0) : 0.0);
}

void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // The sign is turned as in Play: 0.5 seconds becomes -0.5. Without the clamp a script's -1
    // would reach the source as +1.0; with it, the sound starts at once.
    SelfSource(self).Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay));
}

void AudioSource_Stop(MonoObject* self) { SelfSource(self).Stop(true); }
MonoBoolean AudioSource_get_isPlaying(MonoObject* self) { return SelfSource(self).IsPlaying(); }
void AudioSource_set_loop(MonoObject* self, MonoBoolean loop) { SelfSource(self).SetLoop(loop != 0); }
void AudioSource_set_playOnAwake(MonoObject* self, MonoBoolean play) { SelfSource(self).SetPlayOnAwake(play != 0); }
void AudioSource_set_mute(MonoObject* self, MonoBoolean mute) { SelfSource(self).SetMute(mute != 0); }

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int channel)
{
    AudioSource& source = SelfSource(self);
    // Must come before the call below, which reads the array's length. The channel is not checked
    // here.
    CheckNullPtrOrRaise(samples);
    source.GetOutputData(FloatArrayData(samples), ScriptingArrayLength(samples), channel);
}

void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int channel, int window)
{
    AudioSource& source = SelfSource(self);
    CheckNullPtrOrRaise(samples);
    // The array's length decides how many values are asked for, and they are written straight into
    // it. Channel and window go on as the plain numbers the script gave.
    source.GetSpectrumData(FloatArrayData(samples), ScriptingArrayLength(samples), channel, window);
}

const ScriptingInternalCall kAudioSourceInternalCalls[] = {
    {"OrvelEngine.AudioSource::set_volume", reinterpret_cast<const void*>(&AudioSource_set_volume)},
    {"OrvelEngine.AudioSource::set_timeSamples", reinterpret_cast<const void*>(&AudioSource_set_timeSamples)},
    {"OrvelEngine.AudioSource::get_clip", reinterpret_cast<const void*>(&AudioSource_get_clip)},
    {"OrvelEngine.AudioSource::set_clip", reinterpret_cast<const void*>(&AudioSource_set_clip)},
    {"OrvelEngine.AudioSource::Play", reinterpret_cast<const void*>(&AudioSource_Play)},
    {"OrvelEngine.AudioSource::PlayDelayed", reinterpret_cast<const void*>(&AudioSource_PlayDelayed)},
    {"OrvelEngine.AudioSource::Stop", reinterpret_cast<const void*>(&AudioSource_Stop)},
    {"OrvelEngine.AudioSource::get_isPlaying", reinterpret_cast<const void*>(&AudioSource_get_isPlaying)},
    {"OrvelEngine.AudioSource::set_loop", reinterpret_cast<const void*>(&AudioSource_set_loop)},
    {"OrvelEngine.AudioSource::set_playOnAwake", reinterpret_cast<const void*>(&AudioSource_set_playOnAwake)},
    {"OrvelEngine.AudioSource::set_mute", reinterpret_cast<const void*>(&AudioSource_set_mute)},
    {"OrvelEngine.AudioSource::GetOutputDataHelper", reinterpret_cast<const void*>(&AudioSource_GetOutputDataHelper)},
    {"OrvelEngine.AudioSource::GetSpectrumDataHelper", reinterpret_cast<const void*>(&AudioSource_GetSpectrumDataHelper)},
};

// ---- Microphone ----------------------------------------------------------------------------------

int MicrophoneDevice(MonoString* deviceName) { return GetAudioManager().GetMicrophoneDeviceID(StringArgument(deviceName)); }

MonoObject* Microphone_Start(MonoString* deviceName, MonoBoolean loop, int lengthSec, int frequency)
{
    AudioManager& manager = GetAudioManager();
    // A recording that cannot start reaches the script as a null clip with the reason reported,
    // not raised; the tests see this for a length of 0 and for a machine without microphones.
    AudioClip* clip = manager.StartRecord(MicrophoneDevice(deviceName), loop != 0, lengthSec, frequency);
    return ToMonoObject(GetOrCreateManagedWrapperDirect(clip));
}

void Microphone_End(MonoString* deviceName) { GetAudioManager().EndRecord(MicrophoneDevice(deviceName)); }

MonoArray* Microphone_get_devices()
{
    const std::vector<std::string> names = GetAudioManager().GetRecordDeviceNames();
    MonoArray* array = ScriptingArrayNew(FromMonoClass(mono_get_string_class()), static_cast<int>(names.size()));
    // The null test covers a failed allocation, in which case null is returned. Without devices
    // the script gets an empty array, not null.
    for (size_t i = 0; i < names.size() && array != nullptr; ++i)
        ScriptingArraySetObjectElement(array, static_cast<int>(i), ScriptingStringNew(names[i]));
    return array;
}

int Microphone_GetPosition(MonoString* deviceName) { return GetAudioManager().GetRecordPosition(MicrophoneDevice(deviceName)); }

void Microphone_GetDeviceCaps(MonoString* deviceName, int* minFreq, int* maxFreq)
{
    // The manager needs two real ints to fill, while either out pointer may be null. Starting from
    // 0 gives the script 0-0 when the query sets nothing.
    int low = 0, high = 0;
    GetAudioManager().GetRecordDeviceCaps(MicrophoneDevice(deviceName), low, high);
    if (minFreq != nullptr)
        *minFreq = low;
    if (maxFreq != nullptr)
        *maxFreq = high;
}

const ScriptingInternalCall kMicrophoneInternalCalls[] = {
    {"OrvelEngine.Microphone::Start", reinterpret_cast<const void*>(&Microphone_Start)},
    {"OrvelEngine.Microphone::End", reinterpret_cast<const void*>(&Microphone_End)},
    {"OrvelEngine.Microphone::get_devices", reinterpret_cast<const void*>(&Microphone_get_devices)},
    {"OrvelEngine.Microphone::GetPosition", reinterpret_cast<const void*>(&Microphone_GetPosition)},
    {"OrvelEngine.Microphone::GetDeviceCaps", reinterpret_cast<const void*>(&Microphone_GetDeviceCaps)},
};

// Taking the array by reference lets the compiler deduce the row count, so a new row is counted
// without further edits; a bare pointer would not compile. The result points at the constant array
// and copies no rows.
template <size_t N>
ScriptingInternalCallTable Table(const ScriptingInternalCall (&calls)[N])
{
    return {calls, static_cast<int>(N)};
}
} // namespace

// These getters are the only names here with external linkage; the functions themselves are
// reached through the tables.
ScriptingInternalCallTable GetAudioClipInternalCalls() { return Table(kAudioClipInternalCalls); }
ScriptingInternalCallTable GetAudioSourceInternalCalls() { return Table(kAudioSourceInternalCalls); }
ScriptingInternalCallTable GetMicrophoneInternalCalls() { return Table(kMicrophoneInternalCalls); }
