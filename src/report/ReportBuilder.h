/*
 * Forward-declares ReportBuilder so code can name the type.
 */
#pragma once

class ReportBuilder;
