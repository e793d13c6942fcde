# Sources compiled as translation units of their own rather than in a unity batch
# (cmake/Orvel.cmake, orvel_unity_build), project-relative. Each shares a file-level name (in an
# anonymous namespace or file-static) with another source of its target, redeclares something an
# earlier source of its batch declares, or leaks a using-directive into the sources after it.
# Renaming is the other cure; a file here is one that others edit, or whose names read better as
# they are.
set(ORVEL_UNITY_ALONE
  # using-directives at file level
  Runtime/Core/tlsf.cpp
  Runtime/Rendering/PrePassRenderLoop.cpp
  Benchmarks/AnimationSetBindingBenchmarks.cpp
  Benchmarks/ClipSamplingBenchmarks.cpp
  # Detour's headers only: its class names are the navigation core's
  Benchmarks/NavPathPeer.cpp
  # a name of the same file-level kind as another source's
  Runtime/Core/StackAllocator.cpp                       # RoundUp (SmallBlockHeap.cpp)
  Runtime/Core/Tests/StackAllocatorTests.cpp            # IsAligned, Fill, Holds (OrvelDefaultAllocatorTests.cpp)
  Runtime/GraphicsDevice/GfxNullDevice.cpp              # kIdentity (GfxDeviceBatching.cpp)
  Runtime/GraphicsDevice/GLES/FixedFunctionShaderGLES.cpp   # the TexGen constants
  Runtime/GraphicsDevice/GLES/RenderSurfaceGLES20.cpp   # State, kNoBias (GfxDeviceGLESFrame.cpp, ProgramBinaryCache)
  Runtime/GraphicsDevice/GLES/RenderSurfaceGLES30.cpp   # kNoBias, EnsureGLTexture, GLNameOf
  Runtime/Meshes/Tests/RendererTests.cpp                # s_VBO
  Runtime/Mono/ManagedModuleCheck.cpp                   # the column constants G, R, C
  Runtime/Mono/Serialization/ScriptTransferCommands.cpp # StoreReference (ScriptGUIStyleFields.cpp)
  Runtime/Mono/Serialization/ScriptGUIStyleFields.cpp   # StoreReference (ScriptArrayFields.cpp)
  Runtime/Mono/Tests/ScriptingPrimitiveTests.cpp        # Class (ScriptingInvocationTests.cpp)
  Runtime/Mono/Tests/Scripts/ScriptingObjectUtilityTests.cpp   # TypeOf (ComponentQueryTests.cpp)
  Runtime/Objects/MessageHandler.cpp                    # NameLess
  Runtime/Player/Bindings/PlayerLevelBindings.cpp       # Entry (InputBindings.cpp)
  Runtime/Player/PlayerLoop.cpp                         # s_Services (PlayerLevels.cpp)
  Runtime/Player/PlayerSettings.cpp                     # s_Hooks (PlayerPrefs.cpp)
  Runtime/Player/QualitySettings.cpp                    # s_Hooks
  Runtime/Rendering/Bindings/GraphicsBindings.cpp       # ImageFilters.h's ImageFilter against ScriptCallModules.h's
  Runtime/Rendering/RenderLoop.cpp                      # kRenderPathForward
  Runtime/Rendering/Tests/VertexLitRenderLoopTests.cpp  # kErrorSource
  Runtime/Serialization/Loading/Tests/ResourceManagerTests.cpp
  Runtime/Serialization/Tests/FileStreamTests.cpp       # SampleEntries (CachingManagerTests.cpp)
  Runtime/Serialization/Tests/PreloadManagerTests.cpp   # s_Now
  Runtime/Serialization/Tests/WebFileTests.cpp          # Bytes
  Runtime/Serialization/Transfer/FileCacherRead.cpp     # kBlockAlignment (BlockMemoryCacheWriter.cpp)
  Runtime/Shaders/Quillan/Tests/PassTests.cpp           # PropertyID (ParsedShaderTests.cpp)
  Runtime/Shaders/Quillan/Tests/QuillanParserTests.cpp  # PropertyID, Listed; ShaderError through its using-directive
  Runtime/Shaders/Quillan/Tests/QuillanScannerTests.cpp # Listed; ShaderError
  Runtime/Shaders/Quillan/Tests/ShaderErrorsAndTagsTests.cpp
  Runtime/Shaders/Tests/ShaderAssetTests.cpp            # kErrorSource
  Runtime/Textures/RenderTexture.cpp                    # IsLinearColorSpace (RenderBufferManager.cpp)
  Runtime/Rendering/RenderSettings.cpp                  # kInspectorMetaFlags, TransferForeignReference
  Runtime/Rendering/Tests/ForwardRenderLoopTests.cpp    # NamedRenderer, RecordMultiDraw
  Runtime/Serialization/Tests/SerializedFileTests.cpp   # Bytes, AssetBytes
  Runtime/Serialization/Tests/ThreadedLoadingTests.cpp  # FakeClock
  Runtime/Serialization/Transfer/FileCacherWrite.cpp    # kBlockAlignment
  Runtime/Shaders/Quillan/Tests/ShaderStateTests.cpp    # PropertyID
  # clashes that batches of sixteen bring together
  Runtime/Core/Tests/GradientTests.cpp                  # kNaN (AnimationCurveTests.cpp)
  Runtime/Core/Tests/RotationMathTests.cpp              # kPi, kNaN (IntersectionTests.cpp)
  Runtime/Core/Tests/SkinningKernelsTests.cpp           # kKernelSets
  Runtime/GraphicsDevice/GLES/Tests/FrameCycleTests.cpp # Pixel
  Runtime/GraphicsDevice/SkinMesh.cpp                   # TransformDirection (GfxDeviceBatching.cpp)
  Runtime/Mono/ScriptingObjectUtility.cpp               # GetCommonClassesPtr (MonoScriptCache.cpp)
  Runtime/Objects/Scene/Tests/TransformTests.cpp        # NewObject (GameObjectTests.cpp)
  Runtime/Player/PlayerStartup.cpp                      # s_Services, kHideFlagDontSave (PlayerLevels.cpp)
  Runtime/Serialization/PreloadManager.cpp              # s_Hooks, s_HasHooks (AwakeFromLoadQueueHooks.cpp)
  Runtime/Rendering/Tests/LightCullingTests.cpp         # s_OcclusionData
  Runtime/Core/Tests/InitCleanupCallbacksTests.cpp      # s_Calls
  Runtime/Core/Tests/ThreadTests.cpp                    # UseScratchMemory
  Runtime/GraphicsDevice/GLES/Tests/SurfacesTests.cpp   # Pixel
  Runtime/Rendering/Tests/RendererSceneTests.cpp        # TestRenderer
)
