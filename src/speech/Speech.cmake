# The recognition engines and their loading, the live chunker and the model service (library vesk_speech, no
# widgets), and the model setup sheet (vesk_speechviews).
vesk_add_library(speech
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EnergyVoiceActivityDetector.cpp ${CMAKE_CURRENT_LIST_DIR}/EnergyVoiceActivityDetector.h
    ${CMAKE_CURRENT_LIST_DIR}/LoadCoordinator.cpp ${CMAKE_CURRENT_LIST_DIR}/LoadCoordinator.h
    ${CMAKE_CURRENT_LIST_DIR}/MeetingLanguage.cpp ${CMAKE_CURRENT_LIST_DIR}/MeetingLanguage.h
    ${CMAKE_CURRENT_LIST_DIR}/MeetingModelFetches.cpp ${CMAKE_CURRENT_LIST_DIR}/MeetingModelFetches.h
    ${CMAKE_CURRENT_LIST_DIR}/MeetingModelHealth.cpp ${CMAKE_CURRENT_LIST_DIR}/MeetingModelHealth.h
    ${CMAKE_CURRENT_LIST_DIR}/ModelCompleteness.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelCompleteness.h
    ${CMAKE_CURRENT_LIST_DIR}/ModelDownloadLeftovers.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelDownloadLeftovers.h
    ${CMAKE_CURRENT_LIST_DIR}/SpeakerModelAccess.h
    ${CMAKE_CURRENT_LIST_DIR}/SpeechEngines.cpp ${CMAKE_CURRENT_LIST_DIR}/SpeechEngines.h
    ${CMAKE_CURRENT_LIST_DIR}/WhisperModelService.cpp ${CMAKE_CURRENT_LIST_DIR}/WhisperModelService.h
    ${CMAKE_CURRENT_LIST_DIR}/WhisperStreamProcessor.cpp ${CMAKE_CURRENT_LIST_DIR}/WhisperStreamProcessor.h
    ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriptionEngine.cpp ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriptionEngine.h
    ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriptionError.cpp ${CMAKE_CURRENT_LIST_DIR}/WhisperTranscriptionError.h
  LIBS vesk_core vesk_config vesk_platform vesk_audio vesk_speechmodels vesk_speechtext Qt6::Core QCoro6::Core)

vesk_add_library(speechviews
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/views/WhisperModelSetupView.cpp ${CMAKE_CURRENT_LIST_DIR}/views/WhisperModelSetupView.h
  LIBS vesk_speech Qt6::Widgets)
