# The protocol tests that wait out the product's own limits (cmake/Testing.cmake, long_cases).
set_tests_properties(SendGetRequest.SilentServerEndsAtTheHeaderDeadline PROPERTIES COST 7)
set_tests_properties(OpenConnection.GivesUpAtTheConnectLimit PROPERTIES COST 6)
