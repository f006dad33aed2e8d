update data set version=9999;
